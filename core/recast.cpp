// "recast item": the decompiler inserts a cast where a variable or a member has a type that
// does not fit its use; retyping the variable or member makes the cast unnecessary.
#include "core/recast.hpp"

#include "core/cursor.hpp"
#include "core/helpers.hpp"

bool can_recast_var(vdui_t &vu, typestring *out) {
  cexpr_t *var = expr_under_cursor(vu, cot_var);
  if (var == nullptr) return false;
  cexpr_t *assignment = parent_expr_of_kind(vu, var, cot_asg);
  if (assignment == nullptr || assignment->x != var) return false;
  const cexpr_t *cast = assignment->y;
  if (cast == nullptr || cast->op != cot_cast || cast->x == nullptr || !cast->x->is_expr())
    return false;
  if (out != nullptr) *out = cast->x->type;
  return true;
}

bool recast_var(vdui_t &vu) {
  typestring uncast_type;
  if (!can_recast_var(vu, &uncast_type)) return false;
  return set_var_type(&vu, vu.item.get_lvar(), &uncast_type);
}

bool recast_member(vdui_t &vu, bool apply) {
  cexpr_t *access = expr_under_cursor(vu, cot_memptr);
  if (access == nullptr || access->x == nullptr) return false;
  const cexpr_t *cast = parent_expr_of_kind(vu, access, cot_cast);
  if (cast == nullptr) return false;
  const typestring pointer_type = access->x->type;
  if (!is_ptr_type(pointer_type) || struc_id_of_type(pointer_type) == BADADDR) return false;
  if (!apply) return true;
  struc_t *sptr = nullptr;
  member_t *member = vu.item.get_memptr(&sptr);
  if (member == nullptr || sptr == nullptr) return false;
  // The cast's type names what the member really holds; a type incompatible with the
  // member's current one is refused by the kernel and leaves the structure as it was.
  const typestring cast_type = cast->type;
  if (!set_member_tinfo(idati, sptr, member, 0, cast_type.u_str(), nullptr, SET_MEMTI_COMPATIBLE))
    return false;
  vu.refresh_view(false);
  return true;
}
