// Type strings (the kernel's encoded type bytes), the local type library, declaration parsing,
// printing, type information of addresses and function argument information.
#pragma once
#include "funcs.hpp"
#include "pro.hpp"
#include "struct.hpp"

typedef std::basic_string<type_t> qtype;

// Base types (low 4 bits), their flags (bits 4-5) and modifiers (bits 6-7).
constexpr type_t TYPE_BASE_MASK = 0x0F, TYPE_FLAGS_MASK = 0x30, TYPE_MODIF_MASK = 0xC0;
constexpr type_t BT_UNK = 0x00, BT_VOID = 0x01, BT_INT8 = 0x02, BT_INT16 = 0x03, BT_INT32 = 0x04,
                 BT_INT64 = 0x05, BT_INT128 = 0x06, BT_INT = 0x07, BT_BOOL = 0x08, BT_FLOAT = 0x09,
                 BT_PTR = 0x0A, BT_ARRAY = 0x0B, BT_FUNC = 0x0C, BT_COMPLEX = 0x0D,
                 BT_BITFIELD = 0x0E;
constexpr type_t BTMT_SIZE0 = 0x00, BTMT_SIZE12 = 0x10, BTMT_SIZE48 = 0x20, BTMT_SIZE128 = 0x30;
constexpr type_t BTMT_UNKSIGN = 0x00, BTMT_SIGNED = 0x10, BTMT_UNSIGNED = 0x20, BTMT_CHAR = 0x30;
constexpr type_t BTMT_STRUCT = 0x00, BTMT_UNION = 0x10, BTMT_ENUM = 0x20, BTMT_TYPEDEF = 0x30;
constexpr type_t BTM_CONST = 0x40, BTM_VOLATILE = 0x80;
// Untyped data of a known size: _BYTE, _WORD, _DWORD, _QWORD, _OWORD; _UNKNOWN has no size.
constexpr type_t BT_UNK_BYTE = 0x11, BT_UNK_WORD = 0x10, BT_UNK_DWORD = 0x21, BT_UNK_QWORD = 0x20,
                 BT_UNK_OWORD = 0x31, BT_UNKNOWN = 0x30;
// Booleans (BT_BOOL flags) and floating types (BT_FLOAT flags).
constexpr type_t BTMT_DEFBOOL = 0x00, BTMT_BOOL1 = 0x10, BTMT_BOOL2 = 0x20, BTMT_BOOL4 = 0x30;
constexpr type_t BTMT_FLOAT = 0x00, BTMT_DOUBLE = 0x10, BTMT_LNGDBL = 0x20;
// Arrays: BTMT_NONBASED (0x1B) is followed by dt(count) (counts up to 0x7FFE); a plain
// BT_ARRAY (0x0B) by de(count) for larger arrays. Then the element type.
constexpr type_t BTMT_NONBASED = 0x10;
constexpr type_t BTF_BYTE = BT_UNK_BYTE, BTF_INT8 = 0x12, BTF_CHAR = 0x32, BTF_UCHAR = 0x22,
                 BTF_INT16 = 0x13, BTF_UINT16 = 0x23, BTF_INT32 = 0x14, BTF_UINT32 = 0x24,
                 BTF_INT64 = 0x15, BTF_UINT64 = 0x25, BTF_INT = 0x07, BTF_SINT = 0x17,
                 BTF_UINT = 0x27, BTF_BOOL = 0x08, BTF_FLOAT = 0x09, BTF_DOUBLE = 0x19,
                 BTF_VOID = 0x01, BTF_STRUCT = 0x0D, BTF_UNION = 0x1D, BTF_ENUM = 0x2D,
                 BTF_TYPEDEF = 0x3D;

// Calling conventions: the high nibble of a function type's convention byte.
constexpr uchar CM_CC_MASK = 0xF0;
constexpr uchar CM_CC_INVALID = 0x00, CM_CC_UNKNOWN = 0x10, CM_CC_VOIDARG = 0x20,
                CM_CC_CDECL = 0x30, CM_CC_ELLIPSIS = 0x40, CM_CC_STDCALL = 0x50,
                CM_CC_PASCAL = 0x60, CM_CC_FASTCALL = 0x70, CM_CC_THISCALL = 0x80,
                CM_CC_MANUAL = 0x90, CM_CC_SPOILED = 0xA0, CM_CC_SPECIALE = 0xD0,
                CM_CC_SPECIALP = 0xE0, CM_CC_SPECIAL = 0xF0;

// Layout of a type string (zero-terminated; no byte of it is ever 0):
//   base types        one byte (char 0x32, int 0x07, _BYTE 0x11...), const 0x40 / volatile 0x80
//                     or-ed into the byte of the qualified type (also for pointers)
//   pointer           0x0A, the pointed type
//   array             0x1B dt(count) element  (count 0: unknown size), or 0x0B de(count) element
//   function          0x0C, convention byte (CM_CC_* | model), return type, dt(argcount), the
//                     argument types; for the explicit conventions 0xD0..0xF0 the return
//                     location follows the return type and each argument's location follows
//                     its type (argloc encoding below)
//   struct / union    0x0D / 0x1D dt(N) member types, N = encode_member_count(count, align
//                     code) (never 0: a definition has members)
//   enum              0x2D dt(count) size-byte, count de(value)
//   reference by name 0x0D / 0x1D / 0x2D (struct, union, enum reference): the type byte, dt(0)
//                     (the byte 0x01) and the p_string name;
//                     0x3D '=' (typedef reference): the type byte and the p_string name.
//                     So the name of a struct reference starts at type + 2, that of a typedef
//                     reference at type + 1; get_type_ref_name reads either.
// Argument locations (explicit conventions only): one byte kind + 1 (1 none, 2 stack, 3
// register, 4 register pair), then de(stack offset), dt(register) or dt(low) dt(high).
// Field names: for a struct/union, every member's name as a p_string followed by the field
// names of the member's own type (nested definitions, function pointers); for a function,
// every argument's name likewise; for an enum, the constants' names.

// Variable-length numbers inside type strings.
// dt: 0..0x7FFE in one or two bytes, never a zero byte. de: any 32-bit value.
bool append_dt(qtype *type, int n);
int get_dt(const type_t **ptype);  // -1 when malformed
bool append_de(qtype *type, uint32 n);
uint32 get_de(const type_t **ptype);  // advances past what it read; 0 when malformed
// Length-prefixed names (p_string: dt(length) then the characters), used for type references
// and in field-name strings.
bool append_name(qtype *type, const char *name);
bool get_name_from_pstring(const type_t **ptype, qstring *name);
// Structure and union member counts: N = (count << 3) | alignment code (0: the database's
// default alignment, else log2(alignment) + 1).
inline uint32 encode_member_count(uint32 count, uint32 align_code) {
  return (count << 3) | align_code;
}
const type_t *skip_type(const til_t *til, const type_t *type);  // nullptr when malformed
// True when type is exactly one well-formed type (nothing follows it).
bool is_valid_type(const type_t *type);

// Building types.
qtype make_ptr_type(const type_t *target);
qtype make_array_type(const type_t *element, uint32 count);
qtype make_typedef_ref(const char *name);                // '=' name
qtype make_struct_ref(const char *name, bool is_union);  // 0x0D/0x1D dt(0) name
// Name of a reference by name (struct/union/enum/typedef reference); false otherwise.
bool get_type_ref_name(const type_t *type, qstring *name);
// Pointed type of a pointer or element type of an array (after following typedefs);
// nullptr when the type is neither.
const type_t *remove_ptr_or_array(const til_t *til, const type_t *type);
// Type strings compare byte for byte.
inline bool equal_types(const type_t *a, const type_t *b) {
  return qtype(a != nullptr ? a : (const type_t *)"") ==
         qtype(b != nullptr ? b : (const type_t *)"");
}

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
// Places a type at a given ordinal (NTF_REPLACE: replace the type already there, same name).
bool set_numbered_type(til_t *ti, uint32 ordinal, int ntf_flags, const char *name,
                       const type_t *type, const p_list *fields = nullptr,
                       const char *cmt = nullptr);
// "#N": the numbered name of ordinal N, resolved to that type wherever a name is looked up.
size_t create_numbered_type_name(int32 ord, char *buf, size_t bufsize);  // 0 on failure
// Creates (or finds) the structure of the named type in the structure list at position idx
// (-1: at the end), with its members and their types. BADADDR when the type is no struct/union.
// The structure keeps the type's ordinal: from then on the type is made from the structure.
//
// Every structure of the structure list (frames aside) has a local type of its name, made
// from its members whenever read; add_struc, set_struc_name and del_struc create, rename and
// remove it. set_named_type, set_numbered_type and del_named_type refuse to change it, and a
// structure cannot take the name of another local type.
tid_t import_type(const til_t *til, int idx, const char *name, int flags = 0);

// Declarations. Both PT_VAR and PT_TYP give the declared name and type: for "T name;" the
// name and its type, for a typedef the new name and what it stands for, for a struct, union
// or enum definition without a declarator ("struct S {...};") the tag and the definition.
// Named definitions nested in a declaration are stored into til once the whole declaration
// has parsed; the declared type itself is not (the caller stores it with set_named_type).
// "#pragma pack(push, N)", "pack(pop)", "pack(N)" and "pack()" set the alignment code of the
// structures that follow. Registers in locations: "@<ecx>", "@<edx:eax>" (high:low), and
// "@<^N>" for stack offset N.
constexpr int PT_SIL = 0x0001;  // silent: no messages
constexpr int PT_TYP = 0x0004;  // return the declared type (a typedef or struct definition)
constexpr int PT_VAR = 0x0008;  // declaration of a variable: return its type and name
constexpr int PT_PACKMASK = 0x0070;
// A word that names no known type but stands where a type name is expected is taken as a
// typedef reference (database files name types before they are all loaded).
constexpr int PT_LOOSE = 0x0100;
// Parses one C declaration. On failure returns false and, unless PT_SIL, prints
// "<where>: <what>" to the output window; parse_decl_error() gives the same text.
bool parse_decl(til_t *til, const char *decl, qstring *name, qtype *type, qtype *fields, int flags);
// Parses several declarations and stores their named types (struct/union/enum tags and
// typedefs) into til; variables and functions are only checked. All or nothing: at the first
// error nothing is stored and 1 is returned (errors as above); 0 on success.
int parse_decls(til_t *til, const char *input, int flags);  // number of errors
const char *parse_decl_error();

// Printing.
// PRTYPE_MULTI: structures, unions and enums over several lines, members indented by `indent`
// spaces per level (2 when 0 or less), member comments at column `cmtindent`; every line ends
// with '\n' and starts with `prefix`. PRTYPE_TYPE: a type definition ("struct S {...}",
// "typedef int T") rather than a declaration of `name`. PRTYPE_PRAGMA: "#pragma pack(push, N)"
// and "#pragma pack(pop)" around a structure whose alignment code is not 0 (an explicit
// packing; code 0 follows the database default and gets no pragma). PRTYPE_SEMI: the closing
// ';'. PRTYPE_KEEPNUM: "#N" references stay as written (database files) instead of showing the
// name of ordinal N.
constexpr int PRTYPE_1LINE = 0x0000, PRTYPE_MULTI = 0x0001, PRTYPE_TYPE = 0x0002,
              PRTYPE_PRAGMA = 0x0004, PRTYPE_SEMI = 0x0008, PRTYPE_KEEPNUM = 0x0100;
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
// The one-line declaration as a string ("" when the type is malformed).
qstring print_type(const til_t *ti, const type_t *pt, const char *name = nullptr,
                   const p_list *fields = nullptr, bool keep_numbered = false);
constexpr size_t BADSIZE = size_t(-1);
size_t get_type_size(const til_t *ti, const type_t *ptr);  // BADSIZE when unknown
size_t get_type_align(const til_t *ti, const type_t *ptr);
// Follows typedef references (by name and "#N"); returns the final type or nullptr.
// Structures of the structure list resolve through their local types.
const type_t *resolve_typedef(const til_t *ti, const type_t *ptr);
// Members of a struct or union type (references by name followed), with their offsets as
// the type lays them out (0 for union members). False when the type is no known struct or
// union. fields: the type's own field names (ignored when the type is a reference).
struct type_member_t {
  qstring name;
  uint32 offset = 0;
  uint32 size = 0;
  qtype type;
  qtype fields;
};
bool get_udt_members(const til_t *ti, const type_t *type, const p_list *fields,
                     qvector<type_member_t> *members, bool *is_union = nullptr);

// Type information of addresses (functions and data). A function type stored at a function's
// start address is that function's prototype.
constexpr int TINFO_GUESSED = 0x0000, TINFO_DEFINITE = 0x0001, TINFO_DELAYFUNC = 0x0002;
bool get_tinfo(ea_t ea, qtype *type, qtype *fields);
// False for an address outside the database or a malformed type. Without TINFO_DEFINITE the
// type is only a guess and does not replace a type the address already has.
bool apply_tinfo(til_t *til, ea_t ea, const type_t *type, const p_list *fields, uint32 flags);
bool set_tinfo(ea_t ea, const type_t *ti, const p_list *fnames);  // ti nullptr or "": delete
bool del_tinfo(ea_t ea);
// GUESS_FUNC_OK: the function's stored prototype, or for a thunk the prototype of its target.
// GUESS_FUNC_TRIVIAL: nothing is known; *type is "int __cdecl()" (unknown arguments).
// GUESS_FUNC_FAILED: no function.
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
// Expands a function type (or a typedef of one) into per-argument information. Returns the
// argument count, -1 when the type is no function type or is malformed. Locations: the
// stored ones for the explicit conventions (0xD0..0xF0); otherwise stack offsets from 0 in
// 4-byte slots (reversed for __pascal), with __fastcall's first two integer/pointer arguments
// of up to 4 bytes in ecx and edx and __thiscall's first in ecx (cl/cx, dl/dx for narrower
// ones). The return location: al, ax, eax or edx:eax by size; none for void, floating point
// and larger structures.
int build_funcarg_info(const til_t *til, const type_t *type, const p_list *fields,
                       func_type_info_t *info, int bfi_flags);
// Rebuilds a function type from the information; explicit-location conventions (0xD0 to 0xF0)
// carry the locations (an argument without one goes to the next stack slot). An empty
// rettype means void, which has no return location.
bool build_func_type(qtype *p_type, qtype *p_fields, const func_type_info_t &fi);
bool is_type_func(type_t t);
bool is_type_ptr(type_t t);
bool is_type_array(type_t t);
bool is_type_struct(type_t t);  // struct or union
bool is_type_union(type_t t);
bool is_type_enum(type_t t);
bool is_type_typedef(type_t t);  // a reference by name
bool is_type_void(type_t t);
