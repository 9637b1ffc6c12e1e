#include "builder/finalize.hpp"

#include "builder/struct_type.hpp"
#include "core/helpers.hpp"

namespace {

// The type a variable pointing at `offset` of the new structure gets: a pointer to the member
// that starts exactly there. Empty when no member starts there.
typestring type_at_offset(new_struc_t &builder, const strtype_info_t &desc, int32_t offset) {
  auto cached = builder.member_types.find(offset);
  if (cached == builder.member_types.end()) {
    for (const udt_member_t &m : desc) {
      if (m.offset != uint64(uint32_t(offset))) continue;
      cached = builder.member_types.emplace(offset, m.type).first;
      break;
    }
  }
  return cached == builder.member_types.end() ? typestring() : make_pointer(cached->second);
}

// Gives a variable its type through the view when it takes it; silent otherwise.
void type_followed(vdui_t &w, const lvar_locator_t &locator, const typestring &type) {
  lvars_t *lvars = w.cfunc != nullptr ? w.cfunc->get_lvars() : nullptr;
  lvar_t *lv = lvars != nullptr ? lvars->find(locator) : nullptr;
  if (lv != nullptr && !type.empty() && lv->accepts_type(type)) w.set_lvar_type(lv, type);
}

void type_followed_locals(new_struc_t &builder, const strtype_info_t &desc,
                          const typestring &restype) {
  for (const auto &[ea, list] : builder.locals) {
    if (get_func(ea) == nullptr) continue;
    vdui_t *w = open_pseudocode(ea, 1);
    if (w == nullptr || w->cfunc == nullptr || w->cfunc->get_lvars() == nullptr) continue;
    for (const followed_lvar_t &lv : list)
      type_followed(*w, lv.locator,
                    lv.offset == 0 ? restype : type_at_offset(builder, desc, lv.offset));
  }
}

void type_globals(const new_struc_t &builder, ea_t target, const typestring &restype) {
  if (target == 0 || target == BADADDR) return;
  auto apply = [&](ea_t ea) {
    apply_tinfo(idati, ea, restype.u_str(), restype.f_str(), TINFO_DEFINITE);
  };
  apply(target);
  for (ea_t ea : builder.globals)
    if (ea != target) apply(ea);
}

}  // namespace

bool finalize_structure(vdui_t &vu, new_struc_t &builder) {
  qstring name;
  lvar_t *target_var = nullptr;
  ea_t target_ea = BADADDR;
  if (!name_under_cursor(vu, &name, &target_var, &target_ea)) return false;
  // The cursor variable is found again by its place after other windows changed types.
  lvar_locator_t target_locator;
  if (target_var != nullptr) target_locator = *target_var;
  strtype_info_t desc;
  typestring type;
  if (!build_struct_type(builder, name.c_str(), &type, &desc, nullptr, nullptr)) return false;
  const typestring restype = make_pointer(type);
  type_followed_locals(builder, desc, restype);
  if (target_var != nullptr) {
    lvars_t *lvars = vu.cfunc != nullptr ? vu.cfunc->get_lvars() : nullptr;
    set_var_type(&vu, lvars != nullptr ? lvars->find(target_locator) : nullptr, &restype);
  } else {
    type_globals(builder, target_ea, restype);
  }
  builder.clear();
  return true;
}
