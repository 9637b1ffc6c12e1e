// From the ctree as built to the ctree as C reads it: pointer arithmetic counts elements.
//
// Up to CMAT_CASTED the number added to a pointer counts bytes, as the machine code does (the
// passes at those levels read it so). Once the types are final, p + n on a pointer to
// elements of s bytes becomes p + n / s; a count that is no whole number of elements is
// counted through a byte pointer, (char *)p + n, as the decompiler prints it. This runs once
// per build: it changes what the numbers mean, so it is no rewrite that could run again.
#include "decompiler/access_path.hpp"
#include "decompiler/decompiler_host.hpp"

namespace {

bool is_pointer_arithmetic(const cexpr_t *e) {
  return (e->op == cot_add || e->op == cot_sub || e->op == cot_asgadd || e->op == cot_asgsub) &&
         e->x != nullptr && e->y != nullptr && e->x->type.is_ptr_or_array() &&
         !e->y->type.is_ptr_or_array();
}

// The count of bytes y as a count of elements of s bytes; false when it is none.
bool in_elements(cexpr_t *y, int64 s, cexpr_t **elements) {
  if (y->op == cot_num) {
    int64 n = int64(y->numval());
    if (n % s != 0) return false;
    y->n->_value = uint64(n / s);
    *elements = y;
    return true;
  }
  if (y->op != cot_mul || y->x == nullptr || y->y == nullptr) return false;
  cexpr_t *k = y->x->op == cot_num ? y->x : (y->y->op == cot_num ? y->y : nullptr);
  if (k == nullptr) return false;
  int64 f = int64(k->numval());
  if (f % s != 0) return false;
  if (f == s) {
    cexpr_t *value = k == y->x ? y->y : y->x;
    (k == y->x ? y->y : y->x) = nullptr;
    *elements = value;
    return true;
  }
  k->n->_value = uint64(f / s);
  *elements = y;
  return true;
}

}  // namespace

void count_bytes_in_elements(cexpr_t *e) {
  int64 s = int64(pointee_size(e->x->type));
  if (s == 1) return;
  cexpr_t *y = e->y;
  cexpr_t *elements = nullptr;
  if (in_elements(y, s, &elements)) {
    if (elements != y) {
      e->y = elements;
      delete y;  // the product's shell: its factor, its value lives on
    }
    return;
  }
  if (is_assignment(e->op)) return;  // p += n stays: a cast is no place to assign to
  e->x = make_cast(e->x, make_pointer(typestring(qtype(1, BTF_CHAR))));
  e->type = e->calc_type();
}

namespace {

bool derives_type(ctype_t op) {
  return !(op == cot_cast || op == cot_num || op == cot_fnum || op == cot_str || op == cot_obj ||
           op == cot_helper || op == cot_call || op == cot_var || op == cot_sizeof ||
           op == cot_type || op == cot_empty);
}

void count_elements(cexpr_t *e) {
  if (e == nullptr || e->op == cot_empty) return;
  count_elements(e->x);
  count_elements(e->y);
  count_elements(e->z);
  if (e->a != nullptr)
    for (carg_t &c : *e->a) count_elements(&c);
  if (is_pointer_arithmetic(e)) count_bytes_in_elements(e);
  if (derives_type(e->op)) {
    typestring t = e->calc_type();
    if (!t.empty()) e->type = t;
  }
}

}  // namespace

void count_pointer_arithmetic_in_elements(cexpr_t *root) { count_elements(root); }
