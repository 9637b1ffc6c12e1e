// The decompiler: ctree, local variables, pseudocode views, events and type helpers.
//
// A decompiled function (cfunc_t) owns its ctree (the statement `body`) and its local
// variables. Every node is a citem_t with an operation code (cot_* for expressions, cit_* for
// statements) and an address. Expressions carry a type (typestring). Numbers are 64-bit values
// read through their type (numval). Member accesses carry their byte offset m.
//
// Ownership: a node owns its children (x, y, z, a, statement parts). Nodes created with new
// and handed to the tree are owned by it from then on. replace_by moves a node's content into
// another and abandons (does not free) the replaced node's old children: they may have been
// moved elsewhere in the tree. Abandoned nodes that end up nowhere are reclaimed by the
// decompiler when the pass that abandoned them is over (after each maturity event, and when a
// function is destroyed), so nothing leaks and nothing is freed twice.
#pragma once
#include <cstdarg>
#include <list>
#include <memory>

#include "funcs.hpp"
#include "kernwin.hpp"
#include "pro.hpp"
#include "struct.hpp"
#include "typeinf.hpp"

struct cfunc_t;
struct cexpr_t;
struct cinsn_t;
struct carglist_t;
struct lvar_t;
struct lvars_t;
struct mbl_array_t;
struct vdui_t;

// ---------------------------------------------------------------------------------------------
// Types as the decompiler holds them: the kernel's type bytes and, where the type has named
// parts (structure members, function arguments), its field-name string. Two types are equal
// when both strings are equal byte for byte.
//
// Every node carries a type and a function has few distinct ones, so a typestring is a
// handle on one shared, counted copy of its two strings: copies and comparisons are those of
// a pointer, and a big tree holds each type once.
struct typestring_rep {
  qtype type;
  qtype fields;
  size_t hash;
  size_t refs;
};

class typestring {
 public:
  typestring() = default;
  typestring(const qtype &t) : rep_(share(t, qtype())) {}
  typestring(const qtype &t, const qtype &f) : rep_(share(t, f)) {}
  explicit typestring(const type_t *t, const p_list *f = nullptr);
  typestring(const typestring &r) : rep_(r.rep_) {
    if (rep_ != nullptr) ++rep_->refs;
  }
  typestring(typestring &&r) noexcept : rep_(r.rep_) { r.rep_ = nullptr; }
  typestring &operator=(const typestring &r) {
    typestring copy(r);
    std::swap(rep_, copy.rep_);
    return *this;
  }
  typestring &operator=(typestring &&r) noexcept {
    std::swap(rep_, r.rep_);
    return *this;
  }
  ~typestring() {
    if (rep_ != nullptr && --rep_->refs == 0) unshare(rep_);
  }

  const qtype &type() const;    // the type bytes (typeinf.hpp layout)
  const qtype &fields() const;  // field names ("" for most types)
  const type_t *u_str() const { return type().c_str(); }
  const type_t *c_str() const { return type().c_str(); }
  const p_list *f_str() const { return fields().c_str(); }
  bool empty() const { return type().empty(); }
  size_t length() const { return type().length(); }
  void clear() { *this = typestring(); }
  bool operator==(const typestring &r) const { return rep_ == r.rep_; }
  bool operator!=(const typestring &r) const { return !(*this == r); }

  // The queries look through typedefs (by name and "#N").
  bool is_ptr() const;
  bool is_array() const;
  bool is_ptr_or_array() const;
  bool is_struct() const;  // a structure or a union
  bool is_union() const;
  bool is_void() const;
  bool is_func() const;
  bool is_funcptr() const;
  bool is_scalar() const;  // integers, enums, booleans, floats and pointers
  bool is_signed() const;  // a signed integer type (char counts as signed)
  bool is_float() const;
  // Size in bytes, BADSIZE when unknown (void, functions, unknown names).
  size_t size() const;
  // Typedefs followed: the final type (itself when it is no typedef; empty when the name is
  // unknown).
  typestring resolve() const;
  // Replaces the type by the pointed-to or element type; false (unchanged) when the type is
  // neither a pointer nor an array.
  bool remove_ptr_or_array();
  // The name of a type referenced by name (struct/union/enum reference, typedef); false when
  // the type is no reference.
  bool get_type_name(qstring *name) const;
  // The name of the structure or union the type is (typedefs followed), false otherwise.
  bool get_udt_name(qstring *name) const;
  // One-line C text ("int *", "struct_a *", "int (__cdecl *)(int)"); with a name, the
  // declaration of that name.
  qstring print(const char *name = nullptr) const;

 private:
  // The shared copy of that pair of strings (nullptr for two empty ones), counted once more.
  static typestring_rep *share(const qtype &t, const qtype &f);
  static void unshare(typestring_rep *r);
  typestring_rep *rep_ = nullptr;
};

// Type helpers. Each returns an empty type on failure.
typestring make_pointer(const typestring &type);
typestring make_array(const typestring &type, int nelems);
typestring create_typedef(const char *name);        // a reference to the named type
typestring remove_pointer(const typestring &type);  // pointed-to type of a pointer
// The type of a structure member as the database holds it; false when it has none.
bool get_member_type(const member_t *mem, typestring *type, typestring *fields = nullptr);
// One-line print of a typestring: length, -1 on failure (the buffer is always terminated).
int print_type_to_one_line(char *buf, size_t bufsize, const typestring &type,
                           const char *name = nullptr);
bool is_type_ptr(const typestring &t);
bool is_type_array(const typestring &t);
bool is_type_ptr_or_array(const typestring &t);
bool is_type_struct(const typestring &t);
bool is_type_union(const typestring &t);
bool is_type_void(const typestring &t);
bool is_type_func(const typestring &t);
// The base types the decompiler uses for numbers and untyped data.
typestring get_int_type(int nbytes, bool is_signed);  // char/short/int/__int64, unsigned too
typestring get_unk_type(int nbytes);                  // _BYTE, _WORD, _DWORD, _QWORD

// ---------------------------------------------------------------------------------------------
// Structure descriptions: a structure type in the making (the shape recognition's
// "<create new>" and the structure builder's finalization).
struct udt_member_t {
  qstring name;
  uint64 offset = 0;  // bytes from the structure start
  typestring type;
  uint64 size = 0;  // bytes
  qtype fields;     // the member type's own field names
};
struct strtype_info_t : public qvector<udt_member_t> {
  type_t basetype = BTF_STRUCT;  // 0x0D
  uint32 N = 0;                  // member-count word: (count << 3) | alignment code
};
// The member-count word: members shifted left by 3, the alignment code (0: the database
// default, else log2(alignment) + 1) in the low 3 bits.
inline uint32 make_member_count(uint32 count, uint32 align_code) {
  return uint32((count << 3) | (align_code & 7));
}
inline uint32 member_count_of(uint32 N) { return N >> 3; }
inline uint32 align_code_of(uint32 N) { return N & 7; }
// The default name of a member of `type` at `offset`: "gap%X" for arrays of _BYTE (filler),
// "field_%X" otherwise (upper-case hexadecimal offset).
qstring create_field_name(const typestring &type, uval_t offset);
// The placeholder field-name list for a member of `type`: one generated name per named part
// (arguments of a function pointer "a1".."aN", members of a structure "field_%X"), empty for
// types without named parts.
qtype create_field_placeholders(const typestring &type);
// Serializes a description: type byte, dt(N), the member types; field names: every member's
// name as a p_string followed by its own field names. False when it has no members or a
// member type is malformed.
bool serialize_strtype(const strtype_info_t &desc, qtype *type, qtype *fields);
// Gathers the dereferences made through local variable `varidx` of the function (directly,
// or through a constant offset, possibly cast) into a description: one member per offset, the
// type of the access (the pointed-to type of the outermost cast, else _DWORD), sorted by
// offset, overlapping accesses dropped, gaps filled with "gap%X" byte arrays. False when the
// variable is never dereferenced.
bool gather_lvar_struct(cfunc_t *cfunc, int varidx, strtype_info_t *desc);
// Builds the structure type and its field names from a description (serialize_strtype with
// gaps filled and N recomputed). False on an empty description.
bool build_struct_from_desc(const strtype_info_t &desc, typestring *type, typestring *fields);

// ---------------------------------------------------------------------------------------------
// ctree node codes, in the decompiler's order.
enum ctype_t {
  cot_empty = 0,
  cot_comma = 1,     // x, y
  cot_asg = 2,       // x = y
  cot_asgbor = 3,    // x |= y
  cot_asgxor = 4,    // x ^= y
  cot_asgband = 5,   // x &= y
  cot_asgadd = 6,    // x += y
  cot_asgsub = 7,    // x -= y
  cot_asgmul = 8,    // x *= y
  cot_asgsshr = 9,   // x >>= y signed
  cot_asgushr = 10,  // x >>= y unsigned
  cot_asgshl = 11,   // x <<= y
  cot_asgsdiv = 12,  // x /= y signed
  cot_asgudiv = 13,  // x /= y unsigned
  cot_asgsmod = 14,  // x %= y signed
  cot_asgumod = 15,  // x %= y unsigned
  cot_tern = 16,     // x ? y : z
  cot_lor = 17,      // x || y
  cot_land = 18,     // x && y
  cot_bor = 19,      // x | y
  cot_xor = 20,      // x ^ y
  cot_band = 21,     // x & y
  cot_eq = 22,       // x == y
  cot_ne = 23,       // x != y
  cot_sge = 24,      // x >= y signed
  cot_uge = 25,      // x >= y unsigned
  cot_sle = 26,      // x <= y signed
  cot_ule = 27,      // x <= y unsigned
  cot_sgt = 28,      // x > y signed
  cot_ugt = 29,      // x > y unsigned
  cot_slt = 30,      // x < y signed
  cot_ult = 31,      // x < y unsigned
  cot_sshr = 32,     // x >> y signed
  cot_ushr = 33,     // x >> y unsigned
  cot_shl = 34,      // x << y
  cot_add = 35,      // x + y
  cot_sub = 36,      // x - y
  cot_mul = 37,      // x * y
  cot_sdiv = 38,     // x / y signed
  cot_udiv = 39,     // x / y unsigned
  cot_smod = 40,     // x % y signed
  cot_umod = 41,     // x % y unsigned
  cot_fadd = 42,
  cot_fsub = 43,
  cot_fmul = 44,
  cot_fdiv = 45,
  cot_fneg = 46,
  cot_neg = 47,      // -x
  cot_cast = 48,     // (type)x
  cot_lnot = 49,     // !x
  cot_bnot = 50,     // ~x
  cot_ptr = 51,      // *x (ptrsize: the access size)
  cot_ref = 52,      // &x
  cot_postinc = 53,  // x++
  cot_postdec = 54,  // x--
  cot_preinc = 55,   // ++x
  cot_predec = 56,   // --x
  cot_call = 57,     // x(a)
  cot_idx = 58,      // x[y]
  cot_memref = 59,   // x.m
  cot_memptr = 60,   // x->m
  cot_num = 61,      // n
  cot_fnum = 62,     // fpc
  cot_str = 63,      // string
  cot_obj = 64,      // obj_ea
  cot_var = 65,      // v
  cot_insn = 66,     // insn (not built by this decompiler)
  cot_sizeof = 67,   // sizeof(x)
  cot_helper = 68,   // helper: a bare name
  cot_type = 69,     // type: a type as an operand
  cot_last = cot_type,
  cit_empty = 70,
  cit_block = 71,
  cit_expr = 72,
  cit_if = 73,
  cit_for = 74,
  cit_while = 75,
  cit_do = 76,
  cit_switch = 77,
  cit_break = 78,
  cit_continue = 79,
  cit_return = 80,
  cit_goto = 81,
  cit_asm = 82,
  cit_end
};
inline bool is_expr_op(ctype_t op) { return op <= cot_last; }
inline bool is_binary(ctype_t op) { return op >= cot_comma && op <= cot_fdiv; }
inline bool is_assignment(ctype_t op) { return op >= cot_asg && op <= cot_asgumod; }
inline bool is_relational(ctype_t op) { return op >= cot_eq && op <= cot_ult; }
// The C text of an operator ("+", "->", "="...), "" for nodes without one.
const char *get_ctype_name(ctype_t op);

enum type_sign_t { no_sign = 0, type_signed = 1, type_unsigned = 2 };

// A number as it stands in the ctree: its 64-bit value and the width it was written with.
struct cnumber_t {
  uint64 _value = 0;
  int nbytes = 4;
  type_sign_t sign = no_sign;
  int radix = 10;  // how it is printed: 10 or 16
  // The value read through `type`: cut to its size and sign- or zero-extended.
  uint64 value(const typestring &type) const;
  void assign(uint64 v, int nbytes, type_sign_t sign);
  // Numbers are allocated through the decompiler, as its nodes are.
  static void *operator new(size_t size);
  static void operator delete(void *ptr, size_t size);
};

struct var_ref_t {
  mbl_array_t *mba = nullptr;  // the function's variables
  int idx = -1;                // index in them
  lvar_t &getv() const;
};

// Every node: its code, its address and its index among the printed items.
struct citem_t {
  ea_t ea = BADADDR;
  ctype_t op = cot_empty;
  int label_num = -1;  // label of a statement (goto target), -1 when none
  int index = -1;      // position among the items of the printed function, -1 before printing
  citem_t() = default;
  explicit citem_t(ctype_t o) : op(o) {}
  bool is_expr() const { return op <= cot_last; }
  // The direct parent of `sitem` within this subtree, nullptr when it is not inside it.
  citem_t *find_parent_of(const citem_t *sitem);
  // Nodes are allocated through the decompiler, which keeps track of abandoned ones.
  static void *operator new(size_t size);
  static void operator delete(void *ptr);
};

struct cexpr_t : public citem_t {
  cexpr_t *x = nullptr;     // first operand
  cexpr_t *y = nullptr;     // second operand
  cexpr_t *z = nullptr;     // third operand (cot_tern)
  carglist_t *a = nullptr;  // arguments of cot_call
  // The type sits with the operands: walks of the tree read both of every node, and so find
  // them in one cache line.
  typestring type;         // the expression's type
  uint32 m = 0;            // member offset in bytes (cot_memref, cot_memptr); in a union,
                           // whose members all start at 0, the member's number
  int ptrsize = -1;        // access size of cot_ptr and cot_memptr (-1: the type's)
  cnumber_t *n = nullptr;  // cot_num
  double fpc = 0;          // cot_fnum
  ea_t obj_ea = BADADDR;   // cot_obj
  int refwidth = 0;
  var_ref_t v;             // cot_var
  char *helper = nullptr;  // cot_helper (owned)
  char *string = nullptr;  // cot_str (owned, without quotes, escapes decoded)
  uint32 exflags = 0;

  cexpr_t() = default;
  cexpr_t(ctype_t o, cexpr_t *_x, cexpr_t *_y = nullptr, cexpr_t *_z = nullptr);
  cexpr_t(mbl_array_t *mba, const lvar_t &lv);  // a cot_var of that variable
  cexpr_t(const cexpr_t &r);                    // deep copy
  cexpr_t(cexpr_t &&r) noexcept;                // moves the content; r becomes cot_empty
  cexpr_t &operator=(const cexpr_t &r);
  cexpr_t &operator=(cexpr_t &&r) noexcept;
  ~cexpr_t();

  // Moves r's content into this node and frees r's shell; this node's old children are
  // abandoned (they may live on elsewhere in the tree).
  void replace_by(cexpr_t *r);
  // Frees the content (children included) and makes the node cot_empty.
  void cleanup();
  // Turns the node into a number of `nbytes` bytes with that sign; the type follows.
  void put_number(cfunc_t *func, uint64 value, int nbytes, type_sign_t sign = no_sign);
  // The value of a cot_num read through the node's type.
  uint64 numval() const;
  bool is_call_object_of(const citem_t *parent) const;  // the callee of that call
  bool is_call_arg_of(const citem_t *parent) const;
  bool contains_operator(ctype_t needed_op) const;
  // Swaps the contents of two nodes (addresses and indices stay).
  void swap(cexpr_t &r);
  // Whether the type can be derived from the operands, and that type (empty when not).
  typestring calc_type() const;
  const char *dstr() const;  // C text of the expression (for messages), valid until the next call
};

// A call argument: an expression with the type the callee declares for it.
struct carg_t : public cexpr_t {
  bool is_vararg = false;
  typestring formal_type;
  carg_t() = default;
  // Takes e's content and frees e's shell.
  void consume_cexpr(cexpr_t *e);
};
struct carglist_t : public qvector<carg_t> {
  typestring functype;
  carglist_t() = default;
  explicit carglist_t(const typestring &ft) : functype(ft) {}
  // Appends an argument holding e's content; e's shell is freed.
  carg_t &push_back_moved(cexpr_t *e);
  static void *operator new(size_t size);
  static void operator delete(void *ptr);
};

// Statements.
struct cblock_t : public std::list<cinsn_t> {};
struct ceinsn_t {
  cexpr_t expr;  // the statement's own expression (condition, value...)
};
struct cif_t : public ceinsn_t {
  cinsn_t *ithen = nullptr;
  cinsn_t *ielse = nullptr;
  cif_t() = default;
  cif_t(const cif_t &r);
  cif_t &operator=(const cif_t &) = delete;
  ~cif_t();
};
struct cloop_t : public ceinsn_t {
  cinsn_t *body = nullptr;
  cloop_t() = default;
  cloop_t(const cloop_t &r);
  cloop_t &operator=(const cloop_t &) = delete;
  ~cloop_t();
};
struct cfor_t : public cloop_t {
  cexpr_t init;  // visited before the condition
  cexpr_t step;  // visited after the condition
};
struct cwhile_t : public cloop_t {};
struct cdo_t : public cloop_t {};
struct creturn_t : public ceinsn_t {};
struct cgoto_t {
  int label_num = -1;
};
// The instructions of an __asm statement. The host keeps them as the source spelled them,
// one per line, which is what the view prints.
struct casm_t : public qvector<ea_t> {
  qstring text;
};
struct ccase_t;
struct ccases_t : public qvector<ccase_t> {};
struct cswitch_t : public ceinsn_t {
  cnumber_t mvnf;
  ccases_t cases;
};

struct cinsn_t : public citem_t {
  cblock_t *cblock = nullptr;    // cit_block
  cexpr_t *cexpr = nullptr;      // cit_expr
  cif_t *cif = nullptr;          // cit_if
  cfor_t *cfor = nullptr;        // cit_for
  cwhile_t *cwhile = nullptr;    // cit_while
  cdo_t *cdo = nullptr;          // cit_do
  cswitch_t *cswitch = nullptr;  // cit_switch
  creturn_t *creturn = nullptr;  // cit_return
  cgoto_t *cgoto = nullptr;      // cit_goto
  casm_t *casm = nullptr;        // cit_asm

  cinsn_t() = default;
  explicit cinsn_t(ctype_t o) : citem_t(o) {}
  cinsn_t(const cinsn_t &r);  // deep copy
  cinsn_t(cinsn_t &&r) noexcept;
  cinsn_t &operator=(const cinsn_t &r);
  cinsn_t &operator=(cinsn_t &&r) noexcept;
  ~cinsn_t();
  void cleanup();
  void swap(cinsn_t &r);
  // The statement's own expression (the expression of cit_expr, the condition of if, for,
  // while and do, the value of switch and return); nullptr for the others.
  cexpr_t *own_expr();
  // Helpers to build statements; each node takes ownership of what it is given.
  static cinsn_t *new_block();
  static cinsn_t *new_expr(cexpr_t *e);
};
struct ccase_t : public cinsn_t {
  qvector<uint64> values;  // empty: default
};

// ---------------------------------------------------------------------------------------------
// Walking the ctree.
constexpr int CV_FAST = 0x0000;     // no parent chain
constexpr int CV_PRUNE = 0x0001;    // set by a visit: do not descend into this item's children
constexpr int CV_PARENTS = 0x0002;  // keep the chain of ancestors
constexpr int CV_POST = 0x0004;     // also call leave_insn / leave_expr after the children
constexpr int CV_RESTART = 0x0008;
constexpr int CV_INSNS = 0x0010;  // statements only

typedef qvector<citem_t *> parents_t;

// Pre-order: an item is visited before its children. A non-zero result of a visit stops the
// walk, and apply_to returns it. With CV_PARENTS, `parents` holds the ancestors of the visited
// item, the direct parent last (apply_to's own parent argument first, when given).
struct ctree_visitor_t {
  int cv_flags;
  parents_t parents;
  explicit ctree_visitor_t(int flags) : cv_flags(flags) {}
  virtual ~ctree_visitor_t() = default;
  virtual int idaapi visit_insn(cinsn_t *) { return 0; }
  virtual int idaapi visit_expr(cexpr_t *) { return 0; }
  virtual int idaapi leave_insn(cinsn_t *) { return 0; }
  virtual int idaapi leave_expr(cexpr_t *) { return 0; }
  int apply_to(citem_t *item, citem_t *parent);
  int apply_to_exprs(citem_t *item, citem_t *parent);
  bool maintain_parents() const { return (cv_flags & CV_PARENTS) != 0; }
  bool must_prune() const { return (cv_flags & CV_PRUNE) != 0; }
  bool is_postorder() const { return (cv_flags & CV_POST) != 0; }
  bool only_insns() const { return (cv_flags & CV_INSNS) != 0; }
  void prune_now() { cv_flags |= CV_PRUNE; }
  void clr_prune() { cv_flags &= ~CV_PRUNE; }
  cexpr_t *parent_expr();  // the direct parent when it is an expression, else nullptr
  cinsn_t *parent_insn();
};

// A visitor that keeps the parent chain.
struct ctree_parentee_t : public ctree_visitor_t {
  explicit ctree_parentee_t(bool post = false)
      : ctree_visitor_t((post ? CV_POST : 0) | CV_PARENTS) {}
  // Derives again the types of the visited item's ancestor expressions from their operands;
  // true when one of them changed.
  bool recalc_parent_types();
};

// Tree edits that build nodes.
// A number node of `nbytes` bytes (type int of that size, or unsigned with type_unsigned).
cexpr_t *make_num(uint64 n, cfunc_t *func = nullptr, ea_t ea = BADADDR, int opnum = 0,
                  type_sign_t sign = no_sign, int size = 0);
cexpr_t *make_ref(cexpr_t *e);                                         // &e (takes e)
cexpr_t *dereference(cexpr_t *e, int ptrsize, bool is_float = false);  // *e (takes e)
// A call of the bare name `helper` with `args` (taken, may be nullptr) and result type.
cexpr_t *call_helper(const typestring &rettype, carglist_t *args, const char *format, ...);
cexpr_t *create_helper(bool standalone, const typestring &type, const char *format, ...);
// A cast of e (taken) to type.
cexpr_t *make_cast(cexpr_t *e, const typestring &type);
// A local variable node.
cexpr_t *make_var(cfunc_t *func, int varidx);
// A global object node of the address (typed by the database).
cexpr_t *make_obj(ea_t ea);

// ---------------------------------------------------------------------------------------------
// Local variables.
// A variable's location: a register (LOC_REG | register number, typeinf.hpp numbering) or a
// stack offset (LOC_STACK | offset relative to the frame's stack pointer at entry).
constexpr uint32 LOC_KIND_MASK = 0xF0000000u;
constexpr uint32 LOC_REG = 0x10000000u;
constexpr uint32 LOC_STACK = 0x20000000u;
constexpr uint32 LOC_VALUE_MASK = 0x0FFFFFFFu;

struct lvar_locator_t {
  uint32 location = 0;   // LOC_REG | reg, or LOC_STACK | offset
  ea_t defea = BADADDR;  // where the variable is first defined (the entry for arguments)
  lvar_locator_t() = default;
  lvar_locator_t(uint32 loc, ea_t ea) : location(loc), defea(ea) {}
  bool is_reg_var() const { return (location & LOC_KIND_MASK) == LOC_REG; }
  bool is_stk_var() const { return (location & LOC_KIND_MASK) == LOC_STACK; }
  int get_reg() const { return is_reg_var() ? int(location & LOC_VALUE_MASK) : -1; }
  sval_t get_stkoff() const { return is_stk_var() ? sval_t(location & LOC_VALUE_MASK) : -1; }
  bool operator==(const lvar_locator_t &r) const {
    return location == r.location && defea == r.defea;
  }
  bool operator!=(const lvar_locator_t &r) const { return !(*this == r); }
};

constexpr int LVAR_ARG = 0x0001;       // a function argument
constexpr int LVAR_USERNAME = 0x0002;  // the user named it
constexpr int LVAR_USERTYPE = 0x0004;  // the user typed it
constexpr int LVAR_RESULT = 0x0008;

struct lvar_t : public lvar_locator_t {
  qstring name;
  qstring cmt;
  typestring tif;  // the variable's type
  int width = 4;   // size in bytes
  int flags = 0;
  int argidx = -1;  // position among the arguments, -1 for locals
  qstring srcname;  // the name the pseudocode source gives it (its key for user settings)
  qstring loctext;  // its location as the declaration's comment wrote it ("eax", "[sp+0h]")

  const typestring &type() const { return tif; }
  bool is_arg_var() const { return (flags & LVAR_ARG) != 0; }
  bool has_user_name() const { return (flags & LVAR_USERNAME) != 0; }
  bool has_user_type() const { return (flags & LVAR_USERTYPE) != 0; }
  bool is_reg_var() const { return lvar_locator_t::is_reg_var(); }
  bool is_stk_var() const { return lvar_locator_t::is_stk_var(); }
  // Whether the variable may take the type. The rules: the type must be well-formed and of a
  // known size (no void, no function, no unknown name). A register variable takes only a type
  // of exactly its width (a register holds no more and no less). A stack variable takes a
  // type of its width or narrower, and an argument (passed in a 4-byte stack slot) a type
  // of at most its width, except that a structure or array passed by value may be larger.
  bool accepts_type(const typestring &t) const;
  // Sets the type and the width it implies (no check: callers ask accepts_type first).
  void set_lvar_type(const typestring &t);
};

struct lvars_t : public qvector<lvar_t> {
  // Index of the variable with that locator, -1 when absent.
  int find_lvar(const lvar_locator_t &ll) const;
  lvar_t *find(const lvar_locator_t &ll);
  int find_by_name(const char *name) const;
  int find_stkvar(sval_t spoff, int width) const;
};

// What the decompiler knows of a function besides its ctree: its variables.
struct mbl_array_t {
  ea_t entry_ea = BADADDR;
  lvars_t vars;
};

// ---------------------------------------------------------------------------------------------
// Decompiled functions.
enum ctree_maturity_t {
  CMAT_ZERO = 0,
  CMAT_BUILT = 1,
  CMAT_TRANS1 = 2,
  CMAT_NICE = 3,
  CMAT_TRANS2 = 4,
  CMAT_CPA = 5,
  CMAT_TRANS3 = 6,
  CMAT_CASTED = 7,
  CMAT_FINAL = 8,
};
enum allow_unused_labels_t { FORBID_UNUSED_LABELS = 0, ALLOW_UNUSED_LABELS = 1 };

struct cfunc_t {
  ea_t entry_ea = BADADDR;
  mbl_array_t *mba = nullptr;
  cinsn_t body;
  ctree_maturity_t maturity = CMAT_ZERO;
  qtype functype;       // the prototype the function is shown with
  qtype funcfields;     // its argument names
  qvector<int> argidx;  // indices of the arguments in the variables, in order
  strvec_t sv;          // the printed text (refreshed by get_pseudocode)

  cfunc_t();
  cfunc_t(const cfunc_t &) = delete;
  cfunc_t &operator=(const cfunc_t &) = delete;
  ~cfunc_t();

  lvars_t *get_lvars() { return mba != nullptr ? &mba->vars : nullptr; }
  // The prototype (type and argument names); false when the function has none.
  bool get_func_type(qtype *type, qtype *fields) const;
  bool get_func_type(typestring *type) const;
  // The tagged lines of the function as printed now (printed anew on each call).
  const strvec_t &get_pseudocode();
  void refresh_func_ctext() { (void)get_pseudocode(); }
  // Checks the tree: every operand an expression needs is there, every expression has a type,
  // numbers have a value, variables are in the list. A broken tree is an internal error.
  void verify(allow_unused_labels_t aul, bool even_without_debugger) const;
  citem_t *find_parent_of(const citem_t *item) { return body.find_parent_of(item); }
  // The item whose printed text has the given index (citem_t::index), nullptr when none.
  citem_t *find_item_by_index(int index);
  qvector<citem_t *> treeitems;  // items by index, valid after printing
};
typedef std::shared_ptr<cfunc_t> cfuncptr_t;

// Decompiler failures.
enum merror_t {
  MERR_OK = 0,
  MERR_INTERR = -1,
  MERR_INSN = -2,
  MERR_FUNCSIZE = -29,
  MERR_NOFUNC = -30,  // no function at the address
  MERR_SYNTAX = -40,  // the pseudocode source does not parse
  MERR_NOSOURCE = -41,
};
struct hexrays_failure_t {
  merror_t code = MERR_OK;
  ea_t errea = BADADDR;
  qstring str;  // "FUNC: line L, column C: what"
  qstring desc() const { return str; }
};
// Decompiles the function: parses its pseudocode source against the database, applies the
// user's stored settings and the applied prototype, runs the maturity pipeline. nullptr (with
// the reason in hf) on failure.
cfuncptr_t decompile(func_t *pfn, hexrays_failure_t *hf = nullptr);
// The prototype of a decompiled function.
bool get_func_type(cfunc_t *cfunc, qtype *type, qtype *fields);

// ---------------------------------------------------------------------------------------------
// Pseudocode views and their current item.
enum cursor_item_type_t { VDI_NONE = 0, VDI_EXPR = 1, VDI_LVAR = 2, VDI_FUNC = 3, VDI_TAIL = 4 };
enum input_device_t { USE_KEYBOARD = 0, USE_MOUSE = 1 };

struct ctree_item_t {
  cursor_item_type_t citype = VDI_NONE;
  union {
    citem_t *it;
    cexpr_t *e;  // VDI_EXPR on an expression (check it->is_expr())
    cinsn_t *i;  // VDI_EXPR on a statement
    lvar_t *l;   // VDI_LVAR
    cfunc_t *f;  // VDI_FUNC
  };
  ctree_item_t() : it(nullptr) {}
  bool is_citem() const { return citype == VDI_EXPR; }
  // The variable of a VDI_LVAR item or of a cot_var expression, nullptr otherwise.
  lvar_t *get_lvar() const;
  // The member of a cot_memptr / cot_memref expression, and its structure; nullptr when
  // the item is none or the structure or member is not in the database.
  member_t *get_memptr(struc_t **p_sptr = nullptr) const;
  ea_t get_ea() const;
  void clear() {
    citype = VDI_NONE;
    it = nullptr;
  }
};

struct ctext_position_t {
  int lnnum = -1;  // line of the cursor
  int x = 0, y = 0;
  bool in_ctree() const { return lnnum >= 0; }
};

struct vdui_t {
  TForm *form = nullptr;         // the "Pseudocode-X" window
  TCustomControl *ct = nullptr;  // its custom viewer (popup items go here)
  TCustomControl *cv = nullptr;  // the same viewer
  int view_idx = 0;              // 0 for "Pseudocode-A", 1 for B...
  int flags = 0;
  cfuncptr_t cfunc;
  mbl_array_t *mba = nullptr;
  ctext_position_t cpos;
  ctree_item_t head;  // the line's first item
  ctree_item_t item;  // the item under the cursor
  ctree_item_t tail;
  int last_code = MERR_OK;

  bool visible() const { return form != nullptr; }
  // Refreshes cpos and item from the keyboard cursor (USE_KEYBOARD) or the mouse. False (and
  // VDI_NONE) when the position is on no item.
  bool get_current_item(input_device_t idv);
  // true: decompile again; false: rebuild the ctree from the source. Both run the whole
  // pipeline and its events and redraw the view; the current item is cleared.
  bool refresh_view(bool redo_mba);
  void refresh_ctext(bool activate = true);  // print again without rebuilding
  // The variable's type (the variable must accept it) and name, kept for the function in
  // the database; the view is rebuilt right away (variables keep their places in the list,
  // tree pointers become invalid).
  bool set_lvar_type(lvar_t *v, const typestring &type);
  bool rename_lvar(lvar_t *v, const char *name, bool is_user_name);
  bool set_lvar_cmt(lvar_t *v, const char *cmt);
  // Switches the view to another function.
  bool switch_to(cfuncptr_t f, bool activate);
};

// Opens the function containing ea in a pseudocode view: new_window -1 reuses the focused
// (else the first) pseudocode window, 1 opens a new one ("Pseudocode-B", ...), 0 likewise
// reuses. nullptr when the function cannot be decompiled (the reason goes to the output
// window).
vdui_t *open_pseudocode(ea_t ea, int new_window);
bool close_pseudocode(TForm *f);
vdui_t *get_tform_vdui(TForm *f);  // the view shown in the form, nullptr when none

// ---------------------------------------------------------------------------------------------
// Events.
enum hexrays_event_t {
  hxe_flowchart = 0,
  hxe_prolog = 1,
  hxe_preoptimized = 2,
  hxe_locopt = 3,
  hxe_prealloc = 4,
  hxe_glbopt = 5,
  hxe_structural = 6,
  hxe_maturity = 7,  // cfunc_t *cfunc, ctree_maturity_t new_maturity
  hxe_interr = 8,
  hxe_combine = 9,
  hxe_print_func = 10,
  hxe_func_printed = 11,         // cfunc_t *cfunc
  hxe_open_pseudocode = 100,     // vdui_t *vu
  hxe_switch_pseudocode = 101,   // vdui_t *vu
  hxe_refresh_pseudocode = 102,  // vdui_t *vu
  hxe_close_pseudocode = 103,    // vdui_t *vu
  hxe_keyboard = 104,            // vdui_t *vu, int key_code, int shift_state; 1 = consumed
  hxe_right_click = 105,         // vdui_t *vu
  hxe_double_click = 106,        // vdui_t *vu, int shift_state; 1 = handled
  hxe_curpos = 107,              // vdui_t *vu
  hxe_create_hint = 108,
  hxe_text_ready = 109,  // vdui_t *vu
};
typedef int idaapi hexrays_cb_t(void *ud, hexrays_event_t event, va_list va);
// Callbacks get every event in installation order; for keys and clicks the first non-zero
// answer is the result. Installing the same pair twice keeps one.
bool install_hexrays_callback(hexrays_cb_t *callback, void *ud);
// Removes the callback (ud nullptr: with any user data); returns how many were removed.
int remove_hexrays_callback(hexrays_cb_t *callback, void *ud);

// ---------------------------------------------------------------------------------------------
// Attaching. The decompiler answers the UI broadcast with this 64-bit code while it is
// present, storing its dispatcher at the given address.
constexpr uint32 HEXRAYS_API_MAGIC_LO = 0xC001C0DEu;
constexpr uint32 HEXRAYS_API_MAGIC_HI = 0xBE39BABEu;
struct hexrays_dispatcher_t;
typedef hexrays_dispatcher_t *hexdsp_t;
inline hexdsp_t hexdsp = nullptr;

// The plug-in's attach: true when the decompiler answered.
inline bool init_hexrays_plugin(int flags = 0) {
  hexdsp = nullptr;
  int answer = ui_broadcast_call(HEXRAYS_API_MAGIC_LO, HEXRAYS_API_MAGIC_HI, &hexdsp,
                                 (void *)(intptr_t)flags);
  return uint32(answer) == HEXRAYS_API_MAGIC_LO && hexdsp != nullptr;
}
inline void term_hexrays_plugin() { hexdsp = nullptr; }
const char *get_hexrays_version();

// ---------------------------------------------------------------------------------------------
// Tagged text: colour tags (kernwin.hpp COLOR_ON / COLOR_OFF) and item anchors. An anchor is
// COLOR_ON COLOR_ADDR followed by 8 upper-case hex digits; the text after it, up to the next
// anchor, belongs to that item. The digits: ANCHOR_CITEM | item index, ANCHOR_LVAR | variable
// index (declarations and the header's arguments), or ANCHOR_FUNC (the header).
constexpr uint32 ANCHOR_MASK = 0xC0000000u;
constexpr uint32 ANCHOR_CITEM = 0x00000000u;
constexpr uint32 ANCHOR_LVAR = 0x40000000u;
constexpr uint32 ANCHOR_FUNC = 0x80000000u;
constexpr uint32 ANCHOR_INDEX = 0x3FFFFFFFu;
// The anchor that holds visible column x of a tagged line; false when none does.
bool get_anchor_at(const char *line, int x, uint32 *anchor);
