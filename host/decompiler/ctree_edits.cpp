// Tree edits that build nodes, and the types the operators give their results.
#include <cstring>

#include "decompiler/decompiler_host.hpp"

namespace {

typestring int_type() { return get_int_type(4, true); }

// The larger of two arithmetic operand types (the usual conversions, simplified: the wider
// wins, unsigned wins at equal width).
typestring arith_type(const typestring &a, const typestring &b) {
  // An empty type stands for "not known", so the other operand's type decides; the result is empty
  // only when both are.
  if (a.empty()) return b;
  if (b.empty()) return a;
  size_t sa = a.size(), sb = b.size();
  if (sa == BADSIZE) return b;
  if (sb == BADSIZE) return a;
  // Two operands narrower than int promote: char + short gives a signed 4-byte int. With unequal
  // sizes and at least one operand of 4 bytes or more, the wider type is returned as it is.
  if (sa < 4 && sb < 4) return int_type();
  if (sa != sb) return sa > sb ? a : b;
  return a.is_signed() ? b : a;
}

typestring element_of(const typestring &t) {
  typestring e = t;
  // Empty when t is neither a pointer nor an array, which callers take as "no element type".
  if (!e.remove_ptr_or_array()) return typestring();
  return e;
}

// Pointer to the element of an array; pointers stay as they are.
typestring decay(const typestring &t) {
  // int[4] becomes int *; an array whose element type cannot be had keeps its own type.
  if (t.is_array()) {
    typestring e = element_of(t);
    return e.empty() ? t : make_pointer(e);
  }
  return t;
}

// Takes a function type or a pointer to one, stripping a single pointer level. An empty result
// means the return type could not be found, so a prototype read with an empty return type is given
// as void to keep the two apart.
typestring return_type_of(const typestring &callee) {
  typestring f = callee;
  if (f.is_ptr() && !f.remove_ptr_or_array()) return typestring();
  if (!f.is_func()) return typestring();
  func_type_info_t fi;
  const type_t *resolved = resolve_typedef(idati, f.u_str());
  if (resolved == nullptr || build_funcarg_info(idati, resolved, nullptr, &fi, 0) < 0)
    return typestring();
  if (fi.rettype.empty()) return typestring(qtype(1, BTF_VOID));
  return typestring(fi.rettype);
}

}  // namespace

// The member of a structure type at an exact offset; of a union, the member of that number
// (all of a union's members start at 0).
bool find_udt_member(const typestring &udt, uint32 offset, type_member_t *out) {
  qvector<type_member_t> members;
  bool is_union = false;
  if (udt.empty() ||
      !get_udt_members(idati, udt.u_str(), udt.fields().empty() ? nullptr : udt.f_str(), &members,
                       &is_union))
    return false;
  // For a union, `offset` is an ordinal: 2 picks the third member, whatever its size.
  if (is_union) {
    if (offset >= members.size()) return false;
    *out = members[offset];
    return true;
  }
  // Only a member's first byte matches. An offset into the middle of a member fails and leaves
  // *out untouched.
  for (type_member_t &m : members)
    if (m.offset == offset) {
      *out = m;
      return true;
    }
  return false;
}

// Works from the types already stored in the direct operands and does not descend, so operands
// must be typed first. It changes nothing in the node; an empty result means no rule applied or an
// operand was missing.
typestring cexpr_t::calc_type() const {
  switch (op) {
    case cot_comma:
      return y != nullptr ? y->type : typestring();
    case cot_tern:
      return y != nullptr ? y->type : typestring();
    case cot_lor:
    case cot_land:
    case cot_lnot:
      return int_type();
    case cot_sizeof:
      return get_int_type(4, false);
    case cot_str:
      return make_pointer(typestring(qtype(1, BTF_CHAR)));
    case cot_ptr:
      return x != nullptr ? element_of(x->type) : typestring();
    case cot_idx:
      return x != nullptr ? element_of(x->type) : typestring();
    case cot_ref:
      return x != nullptr ? make_pointer(x->type) : typestring();
    case cot_call:
      return x != nullptr ? return_type_of(x->type) : typestring();
    // Checks the index itself, because getv() raises an internal error on a bad one.
    case cot_var:
      if (v.mba != nullptr && v.idx >= 0 && size_t(v.idx) < v.mba->vars.size())
        return v.mba->vars[v.idx].tif;
      return typestring();
    case cot_memref:
    case cot_memptr: {
      if (x == nullptr) return typestring();
      // x is a pointer for cot_memptr and the structure value for cot_memref. In both, m is what
      // find_udt_member expects: a byte offset, or a union member's number.
      typestring s = op == cot_memptr ? element_of(x->type) : x->type;
      type_member_t mem;
      if (!find_udt_member(s, m, &mem)) return typestring();
      return typestring(mem.type, mem.fields);
    }
    case cot_add:
      if (x == nullptr || y == nullptr) return typestring();
      // Pointer arithmetic keeps the pointer type, from whichever side holds it: int[4] + 1 is int
      // *.
      if (x->type.is_ptr_or_array()) return decay(x->type);
      if (y->type.is_ptr_or_array()) return decay(y->type);
      return arith_type(x->type, y->type);
    case cot_sub:
      if (x == nullptr || y == nullptr) return typestring();
      // This must precede the next test, which would give the difference of two pointers a pointer
      // type.
      if (x->type.is_ptr_or_array() && y->type.is_ptr_or_array()) return int_type();
      if (x->type.is_ptr_or_array()) return decay(x->type);
      return arith_type(x->type, y->type);
    case cot_neg:
    case cot_bnot:
    case cot_fneg:
    case cot_postinc:
    case cot_postdec:
    case cot_preinc:
    case cot_predec:
      return x != nullptr ? x->type : typestring();
    default:
      break;
  }
  // Assignments and comparisons are settled before the general binary rule, so the operand widths
  // do not choose their type.
  if (is_assignment(op)) return x != nullptr ? x->type : typestring();
  if (is_relational(op)) return int_type();
  // The shift count has no say: a char shifted by an 8-byte count is still int.
  if (op == cot_shl || op == cot_sshr || op == cot_ushr)
    return x != nullptr ? arith_type(x->type, int_type()) : typestring();
  if (is_binary(op))
    return x != nullptr && y != nullptr ? arith_type(x->type, y->type) : typestring();
  return typestring();
}

// Children come first because calc_type reads their types. A type already set is kept, and int is
// the last resort, so parents find no empty operand type.
void derive_types(cexpr_t *e, const lvars_t &vars) {
  if (e == nullptr) return;
  derive_types(e->x, vars);
  derive_types(e->y, vars);
  derive_types(e->z, vars);
  if (e->a != nullptr)
    for (carg_t &c : *e->a) derive_types(&c, vars);
  if (e->type.empty()) {
    e->type = e->calc_type();
    if (e->type.empty()) e->type = int_type();
  }
}

// ---------------------------------------------------------------------------------------------
cexpr_t *make_num(uint64 n, cfunc_t *func, ea_t ea, int opnum, type_sign_t sign, int size) {
  cexpr_t *e = new cexpr_t();
  // A size of zero or less means 4 bytes.
  e->put_number(func, n, size > 0 ? size : 4, sign);
  e->ea = ea;
  return e;
}

cexpr_t *make_ref(cexpr_t *e) {
  cexpr_t *r = new cexpr_t(cot_ref, e);
  r->ea = e != nullptr ? e->ea : BADADDR;
  r->type = r->calc_type();
  return r;
}

cexpr_t *dereference(cexpr_t *e, int ptrsize, bool is_float) {
  cexpr_t *r = new cexpr_t(cot_ptr, e);
  r->ea = e != nullptr ? e->ea : BADADDR;
  r->ptrsize = ptrsize;
  r->type = r->calc_type();
  // Reached when e is no pointer or has no usable element type; otherwise the pointer's type
  // decides and ptrsize is only recorded.
  if (r->type.empty()) r->type = get_unk_type(ptrsize);
  return r;
}

namespace {

cexpr_t *helper_node(const typestring &type, const char *format, va_list va) {
  cexpr_t *h = new cexpr_t();
  h->op = cot_helper;
  if (std::strcmp(format, "%s") == 0) {
    // The name given whole, as most callers give it: copied as formatting would write it.
    const char *name = va_arg(va, const char *);
    // The node owns its name and cleanup() releases it with qfree, hence the qstrdup.
    h->helper = qstrdup(name != nullptr ? name : "(null)");
  } else {
    qstring name = qvformat(format, va);
    h->helper = qstrdup(name.c_str());
  }
  h->type = type;
  return h;
}

}  // namespace

cexpr_t *call_helper(const typestring &rettype, carglist_t *args, const char *format, ...) {
  va_list va;
  va_start(va, format);
  cexpr_t *callee = helper_node(typestring(), format, va);
  va_end(va);
  cexpr_t *call = new cexpr_t();
  call->op = cot_call;
  call->x = callee;
  // The call takes ownership of args; a null list becomes an empty one, so the new call has a list
  // to walk.
  call->a = args != nullptr ? args : new carglist_t();
  // Set directly, since calc_type can derive nothing from the untyped helper callee.
  call->type = rettype;
  return call;
}

cexpr_t *create_helper(bool standalone, const typestring &type, const char *format, ...) {
  va_list va;
  va_start(va, format);
  cexpr_t *h = helper_node(type, format, va);
  va_end(va);
  return h;
}

cexpr_t *make_cast(cexpr_t *e, const typestring &type) {
  cexpr_t *c = new cexpr_t(cot_cast, e);
  c->ea = e != nullptr ? e->ea : BADADDR;
  // calc_type has no case for casts, so the target type must be stored here.
  c->type = type;
  return c;
}

cexpr_t *make_var(cfunc_t *func, int varidx) {
  if (func == nullptr || func->mba == nullptr || varidx < 0 ||
      size_t(varidx) >= func->mba->vars.size())
    return nullptr;
  // The constructor finds the index from the variable's address within mba->vars, so it needs the
  // element itself; a copy would leave the index unset.
  return new cexpr_t(func->mba, func->mba->vars[varidx]);
}

typestring untyped_object_type(ea_t ea) {
  switch (get_item_size(ea)) {
    case 1:
      return get_unk_type(1);
    case 2:
      return get_unk_type(2);
    case 8:
      return get_unk_type(8);
    default:
      // Other sizes count as 4 bytes too, so a 16-byte item is shown as a dword.
      return get_unk_type(4);
  }
}

typestring object_type(ea_t ea) {
  qtype t, f;
  if (get_tinfo(ea, &t, &f) && !t.empty()) return typestring(t, f);
  func_t *pfn = get_func(ea);
  // Only the entry address gets a function type; one inside the body falls through to the untyped
  // data types.
  if (pfn != nullptr && pfn->startEA == ea) {
    // A function without a prototype: int of unknown arguments.
    qtype ft;
    // The order is fixed by the type string format: function byte, calling convention, return
    // type, argument count.
    ft.push_back(BT_FUNC);
    ft.push_back(CM_CC_UNKNOWN);
    ft.push_back(BTF_INT);
    append_dt(&ft, 0);
    return typestring(ft);
  }
  return untyped_object_type(ea);
}

cexpr_t *make_obj(ea_t ea) {
  cexpr_t *e = new cexpr_t();
  e->op = cot_obj;
  e->obj_ea = ea;
  // The object's address goes in obj_ea; ea is the place in the code that uses it, which is not
  // known here.
  e->ea = BADADDR;
  e->type = object_type(ea);
  return e;
}
