// Local variables: lookups and the type acceptance rules.
#include "decompiler/decompiler_host.hpp"

bool lvar_t::accepts_type(const typestring &t) const {
  if (t.empty() || !is_valid_type(t.u_str())) return false;
  if (t.is_void() || t.is_func()) return false;
  size_t size = t.size();
  if (size == BADSIZE || size == 0) return false;
  // A register holds exactly its width: no wider value fits, and a narrower type would leave
  // part of the register unexplained.
  if (is_reg_var()) return size == size_t(width);
  // An argument occupies a stack slot rounded up to 4 bytes.
  if (is_arg_var()) return size <= ((size_t(width) + 3) & ~size_t(3));
  // A stack variable takes what fits in its slot.
  return size <= size_t(width);
}

void lvar_t::set_lvar_type(const typestring &t) { tif = t; }

int lvars_t::find_lvar(const lvar_locator_t &ll) const {
  for (size_t i = 0; i < size(); ++i)
    if ((*this)[i].location == ll.location && (*this)[i].defea == ll.defea) return int(i);
  return -1;
}

lvar_t *lvars_t::find(const lvar_locator_t &ll) {
  int i = find_lvar(ll);
  return i < 0 ? nullptr : &(*this)[i];
}

int lvars_t::find_by_name(const char *name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < size(); ++i)
    if ((*this)[i].name == name) return int(i);
  return -1;
}

int lvars_t::find_stkvar(sval_t spoff, int width) const {
  for (size_t i = 0; i < size(); ++i) {
    const lvar_t &v = (*this)[i];
    if (v.is_stk_var() && v.get_stkoff() == spoff && (width <= 0 || v.width == width))
      return int(i);
  }
  return -1;
}
