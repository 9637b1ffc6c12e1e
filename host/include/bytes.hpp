// Bytes, per-byte flags and items, comments, data and string definitions.
#pragma once
#include "pro.hpp"

// Class of a byte (MS_CLS).
constexpr flags_t MS_VAL = 0x000000FF;  // value of the byte
constexpr flags_t FF_IVL = 0x00000100;  // the byte has a value
constexpr flags_t MS_CLS = 0x00000600;
constexpr flags_t FF_CODE = 0x00000600;
constexpr flags_t FF_DATA = 0x00000400;
constexpr flags_t FF_TAIL = 0x00000200;
constexpr flags_t FF_UNK = 0x00000000;
// Common bits.
constexpr flags_t MS_COMM = 0x000FF800;
constexpr flags_t FF_COMM = 0x00000800;  // has a comment
constexpr flags_t FF_REF = 0x00001000;   // has references
constexpr flags_t FF_LINE = 0x00002000;
constexpr flags_t FF_NAME = 0x00004000;  // has a user name
constexpr flags_t FF_LABL = 0x00008000;  // has a dummy name
constexpr flags_t FF_ANYNAME = FF_LABL | FF_NAME;
constexpr flags_t FF_FLOW = 0x00010000;
// Operand types (first operand, second operand).
constexpr flags_t MS_0TYPE = 0x00F00000;
constexpr flags_t FF_0OFF = 0x00500000;
constexpr flags_t MS_1TYPE = 0x0F000000;
constexpr flags_t FF_1OFF = 0x05000000;
// Data types (for FF_DATA).
constexpr flags_t DT_TYPE = 0xF0000000;
constexpr flags_t FF_BYTE = 0x00000000;
constexpr flags_t FF_WORD = 0x10000000;
constexpr flags_t FF_DWRD = 0x20000000;
constexpr flags_t FF_QWRD = 0x30000000;
constexpr flags_t FF_TBYT = 0x40000000;
constexpr flags_t FF_ASCI = 0x50000000;
constexpr flags_t FF_STRU = 0x60000000;
constexpr flags_t FF_OWRD = 0x70000000;
constexpr flags_t FF_FLOAT = 0x80000000;
constexpr flags_t FF_DOUBLE = 0x90000000;
// Code bits (for FF_CODE).
constexpr flags_t MS_CODE = 0xF0000000;
constexpr flags_t FF_FUNC = 0x10000000;  // function start
constexpr flags_t FF_IMMD = 0x40000000;
constexpr flags_t FF_JUMP = 0x80000000;

inline flags_t byteflag() { return FF_DATA | FF_BYTE; }
inline flags_t wordflag() { return FF_DATA | FF_WORD; }
inline flags_t dwrdflag() { return FF_DATA | FF_DWRD; }
inline flags_t qwrdflag() { return FF_DATA | FF_QWRD; }
inline flags_t asciflag() { return FF_DATA | FF_ASCI; }
inline flags_t struflag() { return FF_DATA | FF_STRU; }
inline flags_t offflag() { return FF_DATA | FF_0OFF | FF_1OFF; }

inline bool isCode(flags_t F) { return (F & MS_CLS) == FF_CODE; }
inline bool isData(flags_t F) { return (F & MS_CLS) == FF_DATA; }
inline bool isTail(flags_t F) { return (F & MS_CLS) == FF_TAIL; }
inline bool isUnknown(flags_t F) { return (F & MS_CLS) == FF_UNK; }
inline bool isHead(flags_t F) { return (F & FF_DATA) != 0; }
inline bool isFunc(flags_t F) { return isCode(F) && (F & FF_FUNC) != 0; }
inline bool hasValue(flags_t F) { return (F & FF_IVL) != 0; }
inline bool has_user_name(flags_t F) { return (F & FF_ANYNAME) == FF_NAME; }
inline bool has_dummy_name(flags_t F) { return (F & FF_ANYNAME) == FF_LABL; }
inline bool has_any_name(flags_t F) { return (F & FF_ANYNAME) != 0; }
inline bool hasRef(flags_t F) { return (F & FF_REF) != 0; }
inline bool has_cmt(flags_t F) { return (F & FF_COMM) != 0; }
inline bool isByte(flags_t F) { return isData(F) && (F & DT_TYPE) == FF_BYTE; }
inline bool isWord(flags_t F) { return isData(F) && (F & DT_TYPE) == FF_WORD; }
inline bool isDwrd(flags_t F) { return isData(F) && (F & DT_TYPE) == FF_DWRD; }
inline bool isQwrd(flags_t F) { return isData(F) && (F & DT_TYPE) == FF_QWRD; }
inline bool isASCII(flags_t F) { return isData(F) && (F & DT_TYPE) == FF_ASCI; }
inline bool isStruct(flags_t F) { return isData(F) && (F & DT_TYPE) == FF_STRU; }
inline bool isOff0(flags_t F) { return (F & MS_0TYPE) == FF_0OFF; }
inline bool isOff1(flags_t F) { return (F & MS_1TYPE) == FF_1OFF; }
// Operand n (0 or 1) is an offset; OPND_ALL: any operand is.
constexpr int OPND_ALL = 0xF;
inline bool isOff(flags_t F, int n) {
  return n == OPND_ALL ? isOff0(F) || isOff1(F) : n == 0 ? isOff0(F) : n == 1 && isOff1(F);
}

constexpr int GFE_VALUE = 0x0001;  // get_flags_ex: include the byte value
flags_t get_flags_ex(ea_t ea, int how);
flags_t getFlags(ea_t ea);
bool isEnabled(ea_t ea);  // the address belongs to a segment of the database

uchar get_byte(ea_t ea);
ushort get_word(ea_t ea);
uint32 get_long(ea_t ea);
uint32 get_full_long(ea_t ea);
uint64 get_qword(ea_t ea);
bool get_many_bytes(ea_t ea, void *buf, ssize_t size);
void put_byte(ea_t ea, uint32 x);
void put_long(ea_t ea, uint32 x);
void put_many_bytes(ea_t ea, const void *buf, size_t size);

// Items.
ea_t next_head(ea_t ea, ea_t maxea);  // BADADDR when none below maxea
ea_t prev_head(ea_t ea, ea_t minea);
ea_t get_item_head(ea_t ea);
ea_t get_item_end(ea_t ea);
asize_t get_item_size(ea_t ea);
ea_t next_not_tail(ea_t ea);

// Operand information of data items and structure members.
struct refinfo_t {
  uint32 flags = 0;
  ea_t target = BADADDR;
  ea_t base = 0;
  adiff_t tdelta = 0;
};
union opinfo_t {
  refinfo_t ri;   // offsets
  tid_t tid;      // structures
  int32 strtype;  // strings
  opinfo_t() : ri() {}
};

bool do_data_ex(ea_t ea, flags_t dataflag, asize_t size, tid_t tid);
bool doByte(ea_t ea, asize_t length);
bool doDwrd(ea_t ea, asize_t length);
bool doStruct(ea_t ea, asize_t length, tid_t tid);
bool op_offset(ea_t ea, int n, uint32 reftype);  // marks the operand (or data) as an offset
bool create_insn_item(ea_t ea, asize_t length);  // a code item (used by the loaders)

constexpr int DOUNK_SIMPLE = 0x0000;
constexpr int DOUNK_EXPAND = 0x0001;
constexpr int DOUNK_DELNAMES = 0x0002;
bool do_unknown(ea_t ea, int flags);
bool do_unknown_range(ea_t ea, asize_t size, int flags);

// Strings. ASCSTR_PASCAL: one length byte, then the characters.
constexpr int32 ASCSTR_C = 0;
constexpr int32 ASCSTR_PASCAL = 1;
constexpr int ALOPT_IGNHEADS = 0x01;
bool make_ascii_string(ea_t start, size_t len, int32 strtype);
// Copies the string's characters (no length byte) into buf, terminated; false when unreadable.
bool get_ascii_contents2(ea_t ea, size_t len, int32 type, char *buf, size_t bufsize,
                         size_t *usedsize = nullptr, int flags = 0);
size_t get_max_ascii_length(ea_t ea, int32 strtype, int options = 0);

// Comments: regular (repeatable false) and repeatable.
ssize_t get_cmt(ea_t ea, bool rptble, char *buf, size_t bufsize);  // -1 when none
bool set_cmt(ea_t ea, const char *comm, bool rptble);
