#include "core/notifications.hpp"

#include "analysis/object_layout.hpp"
#include "analysis/references_index.hpp"
#include "analysis/struct_matching.hpp"
#include "classes/class_commands.hpp"
#include "classes/vtable_struct.hpp"
#include "core/helpers.hpp"
#include "core/host_guard.hpp"

bool structures_popup_done = false;

namespace {

// The host query sent after the items are added: while it answers true the items go in again
// at every showing of the window, once it answers false they stay as they are.
constexpr uint32 structures_query_lo = 0x23967034;
constexpr uint32 structures_query_hi = 0xAAEE67C0;

// Items of the Structures window's popup, in the order the user sees them.
struct structures_popup_item_t {
  const char *label;
  menu_item_callback_t *handler;
};
const structures_popup_item_t structures_popup_items[] = {
    {"Extract object", extract_object_popup_handler},
    {"Unpack object", unpack_object_popup_handler},
    {"Which struct matches here?", which_struct_matches_popup_handler},
    {"Add to classes", add_to_classes_popup_handler},
    {"Add VT", add_vt_popup_handler},
};

void add_structures_popup_items(TCustomControl *viewer) {
  for (const structures_popup_item_t &item : structures_popup_items)
    add_custom_viewer_popup_item(viewer, item.label, "", item.handler, nullptr);
}

void on_form_visible(TForm *form) {
  if (form == nullptr || form != find_tform("Structures")) return;
  TCustomControl *viewer = get_current_viewer();
  if (structures_popup_done) return;
  if (viewer != nullptr) add_structures_popup_items(viewer);
  int answer = ui_broadcast_call(structures_query_lo, structures_query_hi, nullptr, nullptr);
  if (!bool(uchar(answer))) structures_popup_done = true;
}

bool is_structure_edit(int code) {
  return code == idb_event::struc_member_created || code == idb_event::struc_member_deleted ||
         code == idb_event::struc_member_changed;
}

// The keyboard position of the Structures window; nullptr when the current viewer is not
// that window or has no position.
structplace_t *structures_cursor() {
  TCustomControl *viewer = get_current_viewer();
  if (viewer == nullptr) return nullptr;
  int x = 0, y = 0;
  place_t *place = get_custom_viewer_place(viewer, false, &x, &y);
  return dynamic_cast<structplace_t *>(place);
}

}  // namespace

// Both handlers let the host go on with every notification (0), whatever happens here.
int idaapi ui_notification_callback(void *, int notification_code, va_list va) {
  if (notification_code != ui_tform_visible) return 0;
  TForm *form = va_arg(va, TForm *);
  guarded([form] { on_form_visible(form); });
  return 0;
}

int idaapi idb_notification_callback(void *, int notification_code, va_list va) {
  if (!is_structure_edit(notification_code)) return 0;
  // Members of function frames never take part in structure references.
  const struc_t *sptr = va_arg(va, struc_t *);
  guarded([sptr] {
    if (sptr != nullptr && (sptr->props & SF_FRAME) == 0) mark_references_stale();
  });
  return 0;
}

// The selection of the Structures window when both its ends are in one structure.
struct structures_selection_t {
  uval_t idx = BADADDR;
  uval_t from = 0, to = 0;
};

bool read_structures_selection(structures_selection_t *sel, bool print_offsets) {
  TCustomControl *viewer = get_current_viewer();
  if (viewer == nullptr) return false;
  twinpos_t p1, p2;
  if (!readsel2(viewer, &p1, &p2)) return false;
  const structplace_t *start = dynamic_cast<const structplace_t *>(p1.at);
  const structplace_t *end = dynamic_cast<const structplace_t *>(p2.at);
  if (start == nullptr || end == nullptr) return false;
  if (print_offsets) print("%d, %d\n", int(start->offset), int(end->offset));
  if (start->idx != end->idx) return false;
  *sel = {start->idx, start->offset, end->offset};
  return true;
}

bool idaapi extract_object_popup_handler(void *) {
  return guarded(false, [] {
    structures_selection_t sel;
    return read_structures_selection(&sel, true) && extract_object(sel.idx, sel.from, sel.to);
  });
}

bool idaapi unpack_object_popup_handler(void *) {
  return guarded(false, [] {
    structplace_t *place = structures_cursor();
    return place != nullptr && unpack_object(place->idx, place->offset);
  });
}

bool idaapi which_struct_matches_popup_handler(void *) {
  guarded([] {
    structures_selection_t sel;
    if (read_structures_selection(&sel, false)) which_struct_matches(sel.idx, sel.from, sel.to);
  });
  return false;
}

bool idaapi add_vt_popup_handler(void *) {
  return guarded(false, [] {
    structplace_t *place = structures_cursor();
    if (place == nullptr) return false;
    print("%d, %d\n", int(place->idx), int(place->offset));
    return add_vt(place->idx);
  });
}

bool idaapi add_to_classes_popup_handler(void *) {
  return guarded(false, [] { return get_current_viewer() != nullptr && add_to_classes(); });
}
