// Type strings (the kernel's encoded type bytes), the local type library, declaration parsing,
// printing, type information of addresses and function argument information.
#pragma once
#include "pro.hpp"
#include "funcs.hpp"
#include "struct.hpp"

typedef std::basic_string<type_t> qtype;

// Base types (low 4 bits), their flags (bits 4-5) and modifiers (bits 6-7).
constexpr type_t TYPE_BASE_MASK = 0x0F, TYPE_FLAGS_MASK = 0x30, TYPE_MODIF_MASK = 0xC0;
constexpr type_t BT_UNK = 0x00, BT_VOID = 0x01, BT_INT8 = 0x02, BT_INT16 = 0x03,
                 BT_INT32 = 0x04, BT_INT64 = 0x05, BT_INT128 = 0x06, BT_INT = 0x07,
                 BT_BOOL = 0x08, BT_FLOAT = 0x09, BT_PTR = 0x0A, BT_ARRAY = 0x0B,
                 BT_FUNC = 0x0C, BT_COMPLEX = 0x0D, BT_BITFIELD = 0x0E;
constexpr type_t BTMT_SIZE0 = 0x00, BTMT_SIZE12 = 0x10, BTMT_SIZE48 = 0x20, BTMT_SIZE128 = 0x30;
constexpr type_t BTMT_UNKSIGN = 0x00, BTMT_SIGNED = 0x10, BTMT_UNSIGNED = 0x20, BTMT_CHAR = 0x30;
constexpr type_t BTMT_STRUCT = 0x00, BTMT_UNION = 0x10, BTMT_ENUM = 0x20, BTMT_TYPEDEF = 0x30;
constexpr type_t BTM_CONST = 0x40, BTM_VOLATILE = 0x80;
constexpr type_t BT_UNK_BYTE = 0x11, BT_UNK_WORD = 0x10, BT_UNK_DWORD = 0x21,
                 BT_UNK_QWORD = 0x20, BT_UNKNOWN = 0x30;
constexpr type_t BTF_BYTE = BT_UNK_BYTE, BTF_INT8 = 0x12, BTF_CHAR = 0x32, BTF_UCHAR = 0x22,
                 BTF_INT16 = 0x13, BTF_UINT16 = 0x23, BTF_INT32 = 0x14, BTF_UINT32 = 0x24,
                 BTF_INT64 = 0x15, BTF_UINT64 = 0x25, BTF_INT = 0x17, BTF_UINT = 0x27,
                 BTF_BOOL = 0x08, BTF_FLOAT = 0x09, BTF_DOUBLE = 0x19, BTF_VOID = 0x01,
                 BTF_STRUCT = 0x0D, BTF_UNION = 0x1D, BTF_ENUM = 0x2D, BTF_TYPEDEF = 0x3D;

// Calling conventions: the high nibble of a function type's convention byte.
constexpr uchar CM_CC_MASK = 0xF0;
constexpr uchar CM_CC_INVALID = 0x00, CM_CC_UNKNOWN = 0x10, CM_CC_VOIDARG = 0x20,
                CM_CC_CDECL = 0x30, CM_CC_ELLIPSIS = 0x40, CM_CC_STDCALL = 0x50,
                CM_CC_PASCAL = 0x60, CM_CC_FASTCALL = 0x70, CM_CC_THISCALL = 0x80,
                CM_CC_MANUAL = 0x90, CM_CC_SPOILED = 0xA0, CM_CC_SPECIALE = 0xD0,
                CM_CC_SPECIALP = 0xE0, CM_CC_SPECIAL = 0xF0;

// Variable-length numbers inside type strings.
// dt: 0..0x7FFE in one or two bytes, never a zero byte. de: any 32-bit value.
bool append_dt(qtype *type, int n);
int get_dt(const type_t **ptype);  // -1 when malformed
bool append_de(qtype *type, uint32 n);
uint32 get_de(const type_t **ptype);
// Length-prefixed names (p_string: dt(length) then the characters), used for type references
// and in field-name strings.
bool append_name(qtype *type, const char *name);
bool get_name_from_pstring(const type_t **ptype, qstring *name);
// Structure and union member counts: N = (count << 3) | alignment code; 0 means a reference
// by name (the p_string name follows).
inline uint32 encode_member_count(uint32 count, uint32 align_code) { return (count << 3) | align_code; }
const type_t *skip_type(const til_t *til, const type_t *type);  // nullptr when malformed

// The local type library.
struct til_t;
extern til_t *idati;  // the database's type library

constexpr int NTF_TYPE = 0x0001;     // type namespace
constexpr int NTF_REPLACE = 0x0002;  // replace an existing type
constexpr int NTF_NOBASE = 0x0004;
typedef uchar sclass_t;
constexpr sclass_t sc_unk = 0, sc_type = 1;
// Returns non-zero (the type's ordinal, or 1) when found.
int get_named_type(const til_t *ti, const char *name, int ntf_flags, const type_t **type = nullptr,
                   const p_list **fields = nullptr, const char **cmt = nullptr,
                   const p_list **fieldcmts = nullptr, sclass_t *sclass = nullptr,
                   uint32 *value = nullptr);
bool set_named_type(til_t *ti, const char *name, int ntf_flags, const type_t *ptr,
                    const p_list *fields = nullptr, const char *cmt = nullptr,
                    const p_list *fldcmts = nullptr, const sclass_t *sclass = nullptr,
                    const uint32 *value = nullptr);
bool del_named_type(til_t *ti, const char *name, int ntf_flags);
uint32 get_type_ordinal(const til_t *ti, const char *name);  // 0 when absent
uint32 get_ordinal_qty(const til_t *ti);
const char *get_numbered_type_name(const til_t *ti, uint32 ordinal);
bool get_numbered_type(const til_t *ti, uint32 ordinal, const type_t **type,
                       const p_list **fields = nullptr);
// "#N": the numbered name of ordinal N, resolved to that type wherever a name is looked up.
size_t create_numbered_type_name(int32 ord, char *buf, size_t bufsize);  // 0 on failure
// Creates (or finds) the structure of the named type in the structure list at position idx
// (-1: at the end), with its members and their types. BADADDR when the type is no struct/union.
tid_t import_type(const til_t *til, int idx, const char *name, int flags = 0);

// Declarations.
constexpr int PT_SIL = 0x0001;   // silent: no messages
constexpr int PT_TYP = 0x0004;   // return the declared type (a typedef or struct definition)
constexpr int PT_VAR = 0x0008;   // declaration of a variable: return its type and name
constexpr int PT_PACKMASK = 0x0070;
// Parses one C declaration. On failure returns false and, unless PT_SIL, prints
// "<where>: <what>" to the output window; parse_decl_error() gives the same text.
bool parse_decl(til_t *til, const char *decl, qstring *name, qtype *type, qtype *fields, int flags);
// Parses several declarations (types and named types are stored into til). Errors as above.
int parse_decls(til_t *til, const char *input, int flags);  // number of errors
const char *parse_decl_error();

// Printing.
constexpr int PRTYPE_1LINE = 0x0000, PRTYPE_MULTI = 0x0001, PRTYPE_TYPE = 0x0002,
              PRTYPE_PRAGMA = 0x0004, PRTYPE_SEMI = 0x0008;
// One line, as "type name". Returns the length, -1 on failure (buffer always terminated).
int print_type_to_one_line(char *buf, size_t bufsize, const til_t *ti, const type_t *pt,
                           const char *name = nullptr, const char *cmt = nullptr,
                           const p_list *field_names = nullptr, const p_list *field_cmts = nullptr);
// PRTYPE_MULTI|PRTYPE_TYPE|PRTYPE_PRAGMA|PRTYPE_SEMI: multi-line definition with alignment
// pragmas and the closing semicolon. Returns the length or -1.
ssize_t print_type_to_qstring(qstring *result, const char *prefix, int indent, int cmtindent,
                              int flags, const til_t *ti, const type_t *pt,
                              const char *name = nullptr, const char *cmt = nullptr,
                              const p_list *field_names = nullptr,
                              const p_list *field_cmts = nullptr);
constexpr size_t BADSIZE = size_t(-1);
size_t get_type_size(const til_t *ti, const type_t *ptr);  // BADSIZE when unknown
size_t get_type_align(const til_t *ti, const type_t *ptr);
// Follows typedef references (by name and "#N"); returns the final type or nullptr.
const type_t *resolve_typedef(const til_t *ti, const type_t *ptr);

// Type information of addresses (functions and data).
constexpr int TINFO_GUESSED = 0x0000, TINFO_DEFINITE = 0x0001, TINFO_DELAYFUNC = 0x0002;
bool get_tinfo(ea_t ea, qtype *type, qtype *fields);
bool apply_tinfo(til_t *til, ea_t ea, const type_t *type, const p_list *fields, uint32 flags);
bool set_tinfo(ea_t ea, const type_t *ti, const p_list *fnames);
bool del_tinfo(ea_t ea);
constexpr int GUESS_FUNC_FAILED = 0, GUESS_FUNC_TRIVIAL = 1, GUESS_FUNC_OK = 2;
int guess_func_tinfo(func_t *pfn, qtype *type, qtype *fields);

// Argument locations.
enum argloc_kind_t : uchar { ALOC_NONE = 0, ALOC_STACK = 1, ALOC_REG = 2, ALOC_REG2 = 3 };
struct argloc_t {
  argloc_kind_t kind = ALOC_NONE;
  int reg1 = -1, reg2 = -1;  // register numbers (see get_reg_name)
  sval_t stkoff = 0;         // stack offset
  bool operator==(const argloc_t &r) const = default;
};
// x86 registers: 0 eax 1 ecx 2 edx 3 ebx 4 esp 5 ebp 6 esi 7 edi, 8.. al cl dl bl ah ch dh bh,
// 16.. ax cx dx bx sp bp si di. -1 when unknown.
int str2reg(const char *name);
const char *get_reg_name(int reg, size_t width);

struct funcarg_info_t {
  argloc_t argloc;
  qstring name;
  qtype type;
  qtype fields;
};
struct func_type_info_t : public qvector<funcarg_info_t> {
  int flags = 0;
  qtype rettype;
  argloc_t retloc;
  uval_t stkargs = 0;
  uchar cc = 0;  // the convention byte
};
// Expands a function type into per-argument information. Returns the argument count, -1
// when the type is no function type or is malformed.
int build_funcarg_info(const til_t *til, const type_t *type, const p_list *fields,
                       func_type_info_t *info, int bfi_flags);
// Rebuilds a function type from the information; explicit-location conventions (0xD0 to 0xF0)
// carry the locations.
bool build_func_type(qtype *p_type, qtype *p_fields, const func_type_info_t &fi);
bool is_type_func(type_t t);
bool is_type_ptr(type_t t);
bool is_type_array(type_t t);
bool is_type_struct(type_t t);  // struct or union
bool is_type_union(type_t t);
bool is_type_typedef(type_t t);   // a reference by name
bool is_type_void(type_t t);
