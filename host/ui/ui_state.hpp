// The windows of the user interface: forms by caption, the viewers inside them, the focus.
// Private to host/ui and qhost.
#pragma once
#include <memory>

#include "graph.hpp"
#include "kernwin.hpp"

struct popup_item_t {
  qstring title;
  qstring hotkey;
  menu_item_callback_t *cb = nullptr;
  void *ud = nullptr;
};

// A place the host holds: a clone(), destroyed and released with qfree as clone() allocated
// it.
struct place_release_t {
  void operator()(place_t *p) const;
};
using place_ptr = std::unique_ptr<place_t, place_release_t>;
place_ptr copy_place(const place_t *p);  // nullptr for nullptr

// A position in a viewer: the place (its lnnum the line within the place) and the column.
struct view_position_t {
  place_ptr place;
  int x = 0;
  int y = 0;
  void set(const place_t *p, int x0, int y0) {
    place = copy_place(p);
    x = x0;
    y = y0;
  }
};

struct viewer_handlers_t {
  custom_viewer_keydown_t *keyboard = nullptr;
  custom_viewer_popup_t *popup = nullptr;
  custom_viewer_mouse_moved_t *mouse_moved = nullptr;
  custom_viewer_click_t *click = nullptr;
  custom_viewer_dblclick_t *dblclick = nullptr;
  custom_viewer_curpos_t *curpos = nullptr;
  custom_viewer_close_t *close = nullptr;
  void *ud = nullptr;
};

struct graph_view_state_t {
  uval_t id = BADNODE;
  graph_callback_t *callback = nullptr;
  void *ud = nullptr;
  int title_height = 0;
  std::unique_ptr<mutable_graph_t> graph;
  int curnode = -1;
  bool fitted = false;
};

enum class control_kind_t { custom, structs, graph };

struct TCustomControl {
  // A plug-in may print a viewer's address: see stable_heap.hpp.
  static void *operator new(size_t size);
  static void operator delete(void *ptr);
  control_kind_t kind = control_kind_t::custom;
  qstring title;
  TForm *form = nullptr;
  void *ud = nullptr;
  place_ptr minplace, maxplace;
  view_position_t keyboard;
  view_position_t mouse;
  view_position_t sel_begin, sel_end;  // place nullptr: no selection
  viewer_handlers_t handlers;
  qvector<popup_item_t> popup;
  std::unique_ptr<graph_view_state_t> graph;
  bool refresh_requested = false;
  bool destroyed = false;
};

struct TForm {
  qstring caption;
  bool visible = false;
  int options = 0;
  bool closed = false;
  qvector<TCustomControl *> controls;
  int window = 0;  // what the HWND points at
  HWND hwnd() { return &window; }
};

namespace ui {

// Forms in creation order (closed ones are gone).
const qvector<TForm *> &forms();
// The focused form (the most recently activated visible one), nullptr when none.
TForm *focused_form();
void focus_form(TForm *form);
// The form's current viewer: its first control.
TCustomControl *form_viewer(const TForm *form);
// The Structures window's places range is the structure list as it is now.
void sync_structs_range(TCustomControl *cv);
// Closes every form (at database close), sending ui_tform_invisible for each.
void close_all_windows();
// Frees the forms and viewers closed so far: done between commands, so a handler that
// closes its own form never runs on freed memory.
void collect_closed_windows();
// Whether `p` still designates a live form or viewer.
bool is_live_form(const TForm *p);
bool is_live_viewer(const TCustomControl *p);
// The viewers without a parent form.
void register_control(TCustomControl *cv);
void retire_control(TCustomControl *cv);

}  // namespace ui
