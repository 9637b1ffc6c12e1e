/*
 * Turns the offsets at which a variable is dereferenced into a pointer type for it. A tree walk
 * collects the offsets, the structures with a member starting at each of them become the chooser's
 * rows, and the picked line decides between leaving the variable alone, building a new structure
 * and reusing one. Rows and picks both index the same id list, so its order must not change in
 * between.
 */
#include "analysis/shape_recognition.hpp"

#include <iterator>
#include <set>

#include "analysis/struc_offsets.hpp"
#include "builder/struct_type.hpp"
#include "core/helpers.hpp"
#include "core/host_guard.hpp"
#include "core/offset_locator.hpp"

namespace {

// Every offset starts a member of the structure (looking into embedded ones).
bool has_shape(const struc_t *sptr, const std::set<int32> &offsets) {
  // The step through uint32 avoids sign extension where uval_t has 64 bits: -8 is looked up as
  // 0xFFFFFFF8. A single offset without a member rejects the structure.
  for (int32 offset : offsets)
    if (!struc_member_at(sptr, uval_t(uint32(offset)))) return false;
  return true;
}

// "possible types": line 1 creates a new structure, line k >= 2 is the (k-1)-th candidate.
uint32 idaapi type_row_count(void *obj) {
  return uint32(static_cast<qvector<tid_t> *>(obj)->size() + 1);
}

void type_row_cells(const qvector<tid_t> &ids, uint32 n, char *const *cells) {
  if (n == 0) {
    qstrncpy(cells[0], "type", MAXSTR);
    qstrncpy(cells[1], "sz", MAXSTR);
    qstrncpy(cells[2], "sz hx", MAXSTR);
    return;
  }
  if (n == 1) {
    qstrncpy(cells[0], "<create new>", MAXSTR);
    return;
  }
  // Rows 0 and 1 are taken, so row 2 shows ids[0]; n is at least 2 here and the subtraction cannot
  // wrap.
  if (n - 2 >= ids.size()) return;
  const tid_t id = ids[n - 2];
  if (get_struc_name(id, cells[0], MAXSTR) < 0) cells[0][0] = '\0';
  const asize_t size = get_struc_size(id);
  qsnprintf(cells[1], MAXSTR, "%d", int(size));
  qsnprintf(cells[2], MAXSTR, "0x%08x", uint32(size));
}

void idaapi type_row(void *obj, uint32 n, char *const *cells) {
  // Cleared first because the create row fills only its first cell.
  cells[0][0] = cells[1][0] = cells[2][0] = '\0';
  guarded([&] { type_row_cells(*static_cast<qvector<tid_t> *>(obj), n, cells); });
}

uint32 choose_type(qvector<tid_t> &ids) {
  static const int widths[] = {20, 8 | CHCOL_DEC, 8 | CHCOL_HEX};
  return choose2(CH_MODAL, -1, -1, -1, -1, &ids, int(std::size(widths)), widths, type_row_count,
                 type_row, "possible types", -1, 0);
}

bool type_as_pointer_to(vdui_t &vu, lvar_t *lv, const typestring &pointed) {
  vu.set_lvar_type(lv, make_pointer(pointed));
  vu.refresh_view(false);
  return true;
}

bool use_existing(vdui_t &vu, lvar_t *lv, tid_t id) {
  char name[1024];
  if (get_struc_name(id, name, sizeof(name)) < 0) return false;
  type_as_pointer_to(vu, lv, numbered_type_ref(name));
  print("struct: %s\n", name);
  return true;
}

// A structure made from the variable's dereferences, named and confirmed by the user.
bool create_new(vdui_t &vu, lvar_t *lv) {
  lvars_t *lvars = vu.cfunc->get_lvars();
  strtype_info_t desc;
  // Each step may fail, and each failure returns before the variable's type is touched.
  if (!gather_lvar_struct(vu.cfunc.get(), lvar_index(lvars, lv), &desc)) return false;
  typestring type, fields;
  if (!build_struct_from_desc(desc, &type, &fields)) return false;
  typestring created;
  if (!create_struct_type(lv->name.c_str(), &created, type.type(), fields.type())) return false;
  return type_as_pointer_to(vu, lv, created);
}

}  // namespace

bool recognize_shape(vdui_t &vu) {
  vu.get_current_item(USE_KEYBOARD);
  lvar_t *lv = vu.item.get_lvar();
  if (lv == nullptr || vu.cfunc == nullptr) return true;
  print("lvar->name: %s\n", lv->name.c_str());
  offset_locator_t locator(vu.cfunc->get_lvars(), lv);
  locator.apply_to(&vu.cfunc->body, nullptr);
  qvector<tid_t> ids = structures_of_shape(locator.offsets);
  const uint32 line = choose_type(ids);
  if (line == 0) return true;
  if (line == 1) return create_new(vu, lv);
  if (line - 2 >= ids.size()) return true;
  return use_existing(vu, lv, ids[line - 2]);
}

qvector<tid_t> structures_of_shape(const std::set<int32> &offsets) {
  // An empty set would otherwise match every structure, since has_shape would find nothing to
  // reject.
  if (offsets.empty()) return {};
  return collect_structures([&offsets](const struc_t *sptr) { return has_shape(sptr, offsets); });
}
