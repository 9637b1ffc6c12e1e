// Custom viewers: places range, handlers, popup items, keyboard and mouse positions and the
// selection.
#include "ui/graph_view.hpp"
#include "ui/ui_state.hpp"
#include "ui/viewer_render.hpp"

// Runs the destructor by hand and releases the storage with qfree, so a place_ptr may only own a
// place whose memory qfree can release, never one made with plain new.
void place_release_t::operator()(place_t *p) const {
  if (p == nullptr) return;
  p->~place_t();
  qfree(p);
}

place_ptr copy_place(const place_t *p) { return place_ptr(p != nullptr ? p->clone() : nullptr); }

// The viewer keeps its own copies of the range, so the caller may drop its places. Without
// curplace the position starts at minplace. A parent that is not a live form is ignored, and the
// viewer is created without being attached to it.
TCustomControl *create_custom_viewer(const char *title, TWinControl *parent,
                                     const place_t *minplace, const place_t *maxplace,
                                     const place_t *curplace, int y, void *ud) {
  if (minplace == nullptr || maxplace == nullptr) return nullptr;
  TCustomControl *cv = new TCustomControl;
  cv->title = title != nullptr ? title : "";
  cv->ud = ud;
  cv->minplace = copy_place(minplace);
  cv->maxplace = copy_place(maxplace);
  cv->keyboard.set(curplace != nullptr ? curplace : minplace, 0, y);
  if (ui::is_live_form(parent)) {
    cv->form = parent;
    parent->controls.push_back(cv);
  }
  ui::register_control(cv);
  return cv;
}

// The close handler runs first, while the viewer is still registered and can be queried; graph
// data goes next and the control is retired last. A pointer that is not a live viewer is ignored.
void destroy_custom_viewer(TCustomControl *cv) {
  if (!ui::is_live_viewer(cv)) return;
  if (cv->handlers.close != nullptr) cv->handlers.close(cv, cv->handlers.ud);
  if (cv->kind == control_kind_t::graph) ui::graph_viewer_destroyed(cv);
  ui::retire_control(cv);
}

void set_custom_viewer_handlers(TCustomControl *cv, custom_viewer_keydown_t *keyboard,
                                custom_viewer_popup_t *popup,
                                custom_viewer_mouse_moved_t *mouse_moved,
                                custom_viewer_click_t *click, custom_viewer_dblclick_t *dblclick,
                                custom_viewer_curpos_t *curpos, custom_viewer_close_t *close,
                                void *ud) {
  if (!ui::is_live_viewer(cv)) return;
  // Replaces the complete set: a handler passed as null is removed, and all of them share the one
  // ud.
  cv->handlers = {keyboard, popup, mouse_moved, click, dblclick, curpos, close, ud};
}

bool set_custom_viewer_popup_menu(TCustomControl *cv, TPopupMenu *menu) {
  if (!ui::is_live_viewer(cv)) return false;
  // The host has no popup menus of its own to hand over: a menu replaces the items only by
  // clearing them.
  if (menu != nullptr) return false;
  cv->popup.clear();
  return true;
}

void add_custom_viewer_popup_item(TCustomControl *cv, const char *title, const char *hotkey,
                                  menu_item_callback_t *cb, void *ud) {
  if (!ui::is_live_viewer(cv) || title == nullptr) return;
  cv->popup.push_back({title, hotkey != nullptr ? hotkey : "", cb, ud});
}

// The place returned still belongs to the viewer; callers clone it to keep it and must not free
// it. x and y are written only on success.
place_t *get_custom_viewer_place(TCustomControl *cv, bool mouse, int *x, int *y) {
  if (!ui::is_live_viewer(cv)) return nullptr;
  view_position_t &pos = mouse ? cv->mouse : cv->keyboard;
  if (pos.place == nullptr) return nullptr;
  if (x != nullptr) *x = pos.x;
  if (y != nullptr) *y = pos.y;
  return pos.place.get();
}

const char *get_custom_viewer_curline(TCustomControl *cv, bool mouse) {
  // One buffer serves all viewers, so the next call that gets this far may overwrite the text
  // returned earlier.
  static qstring line;
  if (!ui::is_live_viewer(cv)) return nullptr;
  return ui::position_text(cv, mouse, &line) ? line.c_str() : nullptr;
}

bool jumpto(TCustomControl *cv, place_t *place, int x, int y) {
  if (!ui::is_live_viewer(cv) || place == nullptr) return false;
  // Adjusting a copy leaves the caller's place as it was.
  place_ptr p = copy_place(place);
  p->adjust(cv->ud);
  cv->keyboard.set(p.get(), x < 0 ? 0 : x, y);
  // A jump drops the selection, and does so before the handler runs, so curpos sees the new
  // position and readsel2 fails until a new selection is made.
  cv->sel_begin.set(nullptr, 0, 0);
  cv->sel_end.set(nullptr, 0, 0);
  if (cv->handlers.curpos != nullptr) cv->handlers.curpos(cv, cv->handlers.ud);
  return true;
}

void refresh_custom_viewer(TCustomControl *cv) {
  if (!ui::is_live_viewer(cv)) return;
  // Lines are generated anew each time the viewer is shown; a refresh only keeps the
  // position inside the range.
  cv->refresh_requested = true;
  // Only the keyboard position is adjusted; the mouse position stays as it is.
  if (cv->keyboard.place != nullptr) cv->keyboard.place->adjust(cv->ud);
}

bool is_refresh_requested(TCustomControl *cv) {
  return ui::is_live_viewer(cv) && cv->refresh_requested;
}

// Both limits are needed, otherwise the old range stays. The current position is not moved here;
// jumpto and refresh_custom_viewer are what call adjust.
void set_custom_viewer_range(TCustomControl *cv, const place_t *minplace, const place_t *maxplace) {
  if (!ui::is_live_viewer(cv) || minplace == nullptr || maxplace == nullptr) return;
  cv->minplace = copy_place(minplace);
  cv->maxplace = copy_place(maxplace);
}

// Succeeds only when both ends are set. They are passed on as stored, begin then end, without
// being sorted, and refer to the viewer's own places, which a jump resets.
bool readsel2(TCustomControl *cv, twinpos_t *p1, twinpos_t *p2) {
  if (!ui::is_live_viewer(cv) || cv->sel_begin.place == nullptr || cv->sel_end.place == nullptr)
    return false;
  if (p1 != nullptr) *p1 = twinpos_t(cv->sel_begin.place.get(), cv->sel_begin.x);
  if (p2 != nullptr) *p2 = twinpos_t(cv->sel_end.place.get(), cv->sel_end.x);
  return true;
}

TCustomControl *get_current_viewer() { return ui::form_viewer(ui::focused_form()); }

void *get_viewer_user_data(TCustomControl *cv) { return ui::is_live_viewer(cv) ? cv->ud : nullptr; }

TForm *get_viewer_parent_form(TCustomControl *cv) {
  return ui::is_live_viewer(cv) ? cv->form : nullptr;
}
