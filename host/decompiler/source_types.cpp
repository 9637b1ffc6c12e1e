// From the types the source was written for to the types the variables have now.
//
// The body is read with the types its own header and declarations give the variables (and
// with globals untyped, see the parser), so that its arithmetic means what its text says. The user may have typed a variable since
// (or the database applies another prototype): the variable nodes then take the new type,
// the types derived from operands follow, and an operand whose type changed under an
// operation that was read for the old type (a dereference, a member access, a subscript, a
// call) is cast back to the old type, so that every access still reads what the source read.
// Byte counts of pointer arithmetic hold whatever the types, so they need nothing.
#include "decompiler/decompiler_host.hpp"

namespace {

bool keeps_own_type(ctype_t op) {
  return op == cot_cast || op == cot_num || op == cot_fnum || op == cot_str || op == cot_helper ||
         op == cot_sizeof || op == cot_type || op == cot_empty;
}

bool reads_through_operand(ctype_t op) {
  return op == cot_ptr || op == cot_memptr || op == cot_memref || op == cot_idx || op == cot_call;
}

void retype(cexpr_t *e) {
  if (e == nullptr || e->op == cot_empty) return;
  typestring read_as = e->x != nullptr ? e->x->type : typestring();
  retype(e->x);
  retype(e->y);
  retype(e->z);
  if (e->a != nullptr)
    for (carg_t &c : *e->a) retype(&c);
  if (e->op == cot_obj) {
    e->type = object_type(e->obj_ea);
    return;
  }
  if (e->op == cot_var) {
    if (e->v.mba != nullptr && e->v.idx >= 0 && size_t(e->v.idx) < e->v.mba->vars.size())
      e->type = e->v.mba->vars[e->v.idx].tif;
    return;
  }
  if (reads_through_operand(e->op)) {
    if (e->x != nullptr && !read_as.empty() && e->x->type != read_as)
      e->x = make_cast(e->x, read_as);
    return;
  }
  if (keeps_own_type(e->op)) return;
  typestring t = e->calc_type();
  if (!t.empty()) e->type = t;
}

}  // namespace

void retype_to_variables(cexpr_t *root) { retype(root); }
