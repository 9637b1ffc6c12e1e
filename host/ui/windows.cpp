// Forms by caption: creation, showing, focus and closing, with the HT_UI notifications.
#include <algorithm>
#include <cstring>

#include "kernel/database_closing.hpp"
#include "ui/graph_view.hpp"
#include "ui/transcript.hpp"
#include "ui/ui_state.hpp"

namespace {

// Owns every form and viewer: the live ones through `forms` and `controls`, the closed ones
// until they are collected.
struct window_registry {
  qvector<TForm *> forms;              // creation order
  qvector<TForm *> focus_order;        // most recently focused first
  qvector<TCustomControl *> controls;  // every live viewer
  qvector<std::unique_ptr<TForm>> dead_forms;
  qvector<std::unique_ptr<TCustomControl>> dead_controls;

  // The windows show the current database and close with it.
  window_registry() { set_database_closing_handler(ui::close_all_windows); }
  // At exit the windows still open go with the memory they hold, without their handlers:
  // the handlers' owners are being torn down too, each freeing what it holds.
  ~window_registry() {
    set_database_closing_handler(nullptr);
    for (TCustomControl *cv : controls) delete cv;
    for (TForm *f : forms) delete f;
  }
};

window_registry &reg() {
  static window_registry r;
  return r;
}

template <class T>
void erase_value(qvector<T> &v, const T &x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

}  // namespace

namespace ui {

const qvector<TForm *> &forms() { return reg().forms; }

TForm *focused_form() {
  for (TForm *f : reg().focus_order)
    if (f->visible) return f;
  return nullptr;
}

namespace {

// Graph viewers are told when their window gains or loses the focus.
void announce_focus_change(TForm *before, TForm *after) {
  if (before == after) return;
  if (before != nullptr && is_live_form(before))
    for (TCustomControl *cv : qvector<TCustomControl *>(before->controls))
      graph_focus_changed(cv, false);
  if (after != nullptr)
    for (TCustomControl *cv : qvector<TCustomControl *>(after->controls))
      graph_focus_changed(cv, true);
}

void move_focus(TForm *form) {
  window_registry &r = reg();
  erase_value(r.focus_order, form);
  r.focus_order.insert(r.focus_order.begin(), form);
}

}  // namespace

void focus_form(TForm *form) {
  TForm *before = focused_form();
  move_focus(form);
  announce_focus_change(before, focused_form());
}

TCustomControl *form_viewer(const TForm *form) {
  if (form == nullptr) return nullptr;
  for (TCustomControl *cv : form->controls)
    if (!cv->destroyed) return cv;
  return nullptr;
}

bool is_live_form(const TForm *p) {
  const qvector<TForm *> &f = reg().forms;
  return p != nullptr && std::find(f.begin(), f.end(), p) != f.end();
}

bool is_live_viewer(const TCustomControl *p) {
  const qvector<TCustomControl *> &c = reg().controls;
  return p != nullptr && std::find(c.begin(), c.end(), p) != c.end();
}

void register_control(TCustomControl *cv) { reg().controls.push_back(cv); }

void retire_control(TCustomControl *cv) {
  window_registry &r = reg();
  if (cv->destroyed) return;
  cv->destroyed = true;
  erase_value(r.controls, cv);
  if (is_live_form(cv->form)) erase_value(cv->form->controls, cv);
  r.dead_controls.emplace_back(cv);
}

void close_all_windows() {
  // Latest first, as a user closing windows one by one.
  while (!reg().forms.empty()) close_tform(reg().forms.back(), 0);
  while (!reg().controls.empty()) destroy_custom_viewer(reg().controls.back());
}

void collect_closed_windows() {
  reg().dead_controls.clear();
  reg().dead_forms.clear();
}

}  // namespace ui

TForm *create_tform(const char *caption, HWND *hwnd) {
  if (caption == nullptr) return nullptr;
  if (TForm *existing = find_tform(caption)) {
    if (hwnd != nullptr) *hwnd = nullptr;
    return existing;
  }
  TForm *form = new TForm;
  form->caption = caption;
  reg().forms.push_back(form);
  if (hwnd != nullptr) *hwnd = form->hwnd();
  return form;
}

void open_tform(TForm *form, int options) {
  if (!ui::is_live_form(form)) return;
  form->options = options;
  if (form->visible) {
    ui::focus_form(form);
    return;
  }
  form->visible = true;
  // The new window has the focus when it is announced; its viewers hear of it once shown.
  TForm *before = ui::focused_form();
  ui::move_focus(form);
  ui::write_entry('#', "window " + ui::quoted(form->caption) + " opened");
  for (TCustomControl *cv : form->controls)
    if (cv->kind == control_kind_t::graph) ui::graph_viewer_shown(cv);
  notify_hooks(HT_UI, ui_tform_visible, form, form->hwnd());
  if (ui::is_live_form(form) && ui::focused_form() == form) ui::announce_focus_change(before, form);
}

void close_tform(TForm *form, int options) {
  if (!ui::is_live_form(form) || form->closed) return;
  form->closed = true;
  if (form->visible) notify_hooks(HT_UI, ui_tform_invisible, form, form->hwnd());
  qvector<TCustomControl *> controls = form->controls;
  for (TCustomControl *cv : controls) destroy_custom_viewer(cv);
  window_registry &r = reg();
  bool had_focus = ui::focused_form() == form;
  erase_value(r.forms, form);
  erase_value(r.focus_order, form);
  if (form->visible) ui::write_entry('#', "window " + ui::quoted(form->caption) + " closed");
  form->visible = false;
  r.dead_forms.emplace_back(form);
  if (had_focus) ui::announce_focus_change(nullptr, ui::focused_form());
}

TForm *find_tform(const char *caption) {
  if (caption == nullptr) return nullptr;
  for (TForm *f : reg().forms)
    if (f->caption == caption) return f;
  return nullptr;
}

void switchto_tform(TForm *form, bool take_focus) {
  if (!ui::is_live_form(form)) return;
  if (!form->visible) {
    open_tform(form, form->options);
    return;
  }
  if (take_focus) ui::focus_form(form);
}

bool get_tform_title(const TForm *form, char *buf, size_t bufsize) {
  if (!ui::is_live_form(form) || buf == nullptr || bufsize == 0) return false;
  qstrncpy(buf, form->caption.c_str(), bufsize);
  return true;
}

TForm *get_current_tform() { return ui::focused_form(); }
