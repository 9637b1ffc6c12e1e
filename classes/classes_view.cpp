// At most one Classes view is open. Its state lives from opening until the host reports the
// form invisible; keys, popup items, double clicks and hints all reach it as user data.
#include "classes/classes_view.hpp"

#include "classes/class_commands.hpp"
#include "classes/class_place.hpp"
#include "classes/class_store.hpp"
#include "core/helpers.hpp"
#include "core/host_guard.hpp"

namespace {

// open_view searches for a form by this caption before creating one with it, so both uses must
// share the same text.
constexpr const char classes_caption[] = "Classes";
// FORM_TAB | FORM_MENU | FORM_RESTORE | FORM_QWIDGET
constexpr int classes_form_options = 150;

// open_view allocates this and hands its address to both the viewer's handlers and the UI hook.
// on_form_invisible frees it, so nothing may use it after that.
struct classes_view_t {
  TForm *form = nullptr;
  TCustomControl *viewer = nullptr;
  strvec_t lines;  // the viewer's user data; the places read the class store instead
};

// The cast relies on open_view creating the viewer with class_place_t places; a viewer of another
// place type must not be passed in.
const class_place_t *current_place(TCustomControl *viewer) {
  return static_cast<const class_place_t *>(
      get_custom_viewer_place(viewer, false, nullptr, nullptr));
}

// The keyboard position when it is on a function line.
const class_place_t *function_line_place(TCustomControl *viewer) {
  const class_place_t *place = current_place(viewer);
  return place != nullptr && place->is_function_line() ? place : nullptr;
}

bool has_selection(TCustomControl *viewer) {
  twinpos_t b, e;
  return readsel2(viewer, &b, &e);
}

// Serves Enter and double clicks. On a function line, shift picks the disassembly and no shift the
// pseudocode. The virtual table line does nothing but still counts as handled.
bool classes_view_enter(TCustomControl *viewer, int shift) {
  const class_place_t *place = current_place(viewer);
  if (place == nullptr) return false;
  switch (place->section) {
    case class_line_section:
      open_structs_window(class_struc_at(place->class_index), 0);
      print("Enter has been pressed");
      return true;
    case function_line_section: {
      class_info_t *ci = nullptr;
      ea_t f = BADADDR;
      if (!class_function_at(*place, &ci, &f)) return false;
      if (shift != 0)
        jumpto(f, -1, UIJMP_ACTIVATE);
      else
        open_pseudocode(f, -1);
      return true;
    }
    default:
      return true;
  }
}

// Delete drops the function from its class at once, without asking.
bool delete_function_line(TCustomControl *viewer) {
  const class_place_t *place = function_line_place(viewer);
  if (place == nullptr) return false;
  class_info_t *ci = find_class(class_struc_at(place->class_index));
  // The place holds only an index, so it is checked against the current list: with 3 functions,
  // index 2 is erased and index 3 is left alone. The line is refreshed and the key consumed either
  // way.
  if (ci != nullptr && place->func_index < ci->functions.size()) {
    ci->functions.erase(ci->functions.begin() + place->func_index);
    save_class(ci);
  }
  refresh_custom_viewer(viewer);
  return true;
}

// The command's own result is dropped: on a function line the key counts as handled even if the
// command did nothing.
bool key_on_function_line(TCustomControl *viewer, bool (*command)(TCustomControl *)) {
  if (function_line_place(viewer) == nullptr) return false;
  command(viewer);
  return true;
}

bool on_key(classes_view_t *view, TCustomControl *viewer, int key, int shift) {
  switch (key) {
    case VK_RETURN:
      return classes_view_enter(viewer, shift);
    case VK_ESCAPE:
      // Closing the form can lead to on_form_invisible, which deletes the view, so it must not be
      // touched after this call.
      close_tform(view->form, FORM_SAVE);
      return true;
    case VK_DELETE:
      return delete_function_line(viewer);
    case 'N':
      if (key_on_function_line(viewer, rename_class_function)) return true;
      print("The hotkey 'N' has been pressed\n");
      return false;
    case 'Y':
      return key_on_function_line(viewer, retype_class_function);
    default:
      return false;
  }
}

bool idaapi classes_view_keyboard(TCustomControl *viewer, int key, int shift, void *ud) {
  return guarded(false, [&] {
    return ud != nullptr && on_key(static_cast<classes_view_t *>(ud), viewer, key, shift);
  });
}

bool idaapi classes_view_dblclick(TCustomControl *viewer, int shift, void *) {
  return guarded(false, [&] { return classes_view_enter(viewer, shift); });
}

// Popup items get the view state as their user data.
template <bool (*command)(TCustomControl *)>
bool idaapi view_command(void *ud) {
  // The command is a template argument because the popup callback carries a single user pointer,
  // already taken by the view.
  return guarded(
      false, [ud] { return ud != nullptr && command(static_cast<classes_view_t *>(ud)->viewer); });
}

bool import_command(TCustomControl *) { return import_from_structures(); }

void add_popup_items(TCustomControl *viewer, classes_view_t *view) {
  // The menu is rebuilt each time it pops up; without clearing it first, the items would pile up.
  set_custom_viewer_popup_menu(viewer, nullptr);
  add_custom_viewer_popup_item(viewer, "Import from Structures", "", view_command<import_command>,
                               view);
  if (function_line_place(viewer) != nullptr) {
    // A selection hides the rename and retype items, while setting the first argument type stays
    // on offer.
    if (!has_selection(viewer)) {
      add_custom_viewer_popup_item(viewer, "Rename function", "N",
                                   view_command<rename_class_function>, view);
      add_custom_viewer_popup_item(viewer, "Retype function", "Y",
                                   view_command<retype_class_function>, view);
    }
    add_custom_viewer_popup_item(viewer, "Set first argument type", "",
                                 view_command<set_first_arg_type_command>, view);
  }
  add_custom_viewer_popup_item(viewer, "Scan for class functions", "S",
                               view_command<scan_class_functions>, view);
  add_custom_viewer_popup_item(viewer, "add constructor / destructor", "",
                               view_command<add_ctors_dtors_command>, view);
}

void idaapi classes_view_popup(TCustomControl *viewer, void *ud) {
  guarded([&] {
    if (ud != nullptr) add_popup_items(viewer, static_cast<classes_view_t *>(ud));
  });
}

// Declared ahead because on_form_invisible unhooks this function, which in turn calls
// on_form_invisible.
int idaapi classes_view_ui_hook(void *ud, int code, va_list va);

// Other forms report here too, hence the comparison. The hook goes before the state: a later
// notification would otherwise arrive with a dangling pointer.
void on_form_invisible(classes_view_t *view, TForm *form) {
  if (form != view->form) return;
  unhook_from_notification_point(HT_UI, classes_view_ui_hook, view);
  delete view;
}

// The viewer is compared before the place is cast, since other viewers have other place types. The
// number is the class's zero-based position, so every line of the third class shows 2.
int on_hint(classes_view_t *view, TCustomControl *viewer, place_t *place, int *important_lines,
            qstring *hint) {
  if (viewer != view->viewer || place == nullptr) return 0;
  *hint = qformat("Hint for line %d", int(static_cast<class_place_t *>(place)->class_index));
  *important_lines = 1;
  return 1;
}

int idaapi classes_view_ui_hook(void *ud, int code, va_list va) {
  classes_view_t *view = static_cast<classes_view_t *>(ud);
  if (view == nullptr) return 0;
  switch (code) {
    case ui_tform_invisible: {
      // Variadic arguments must be taken in the order and with the types the host passes them.
      TForm *form = va_arg(va, TForm *);
      guarded([&] { on_form_invisible(view, form); });
      return 0;
    }
    case ui_get_custom_viewer_hint: {
      TCustomControl *viewer = va_arg(va, TCustomControl *);
      place_t *place = va_arg(va, place_t *);
      int *important_lines = va_arg(va, int *);
      qstring *hint = va_arg(va, qstring *);
      return guarded(0, [&] { return on_hint(view, viewer, place, important_lines, hint); });
    }
    default:
      return 0;
  }
}

void open_view() {
  if (TForm *existing = find_tform(classes_caption); existing != nullptr) {
    switchto_tform(existing, true);
    return;
  }
  HWND hwnd = nullptr;
  TForm *form = create_tform(classes_caption, &hwnd);
  // Checked before the state is allocated, so a failed creation leaves nothing to free.
  if (form == nullptr) return;
  classes_view_t *view = new classes_view_t;
  view->form = form;
  class_place_t first(0, class_line_section, 0);
  // With three classes the last index is 2, and the packing gives 2 * 65536 + 2 * 16384 + 100 =
  // 163940. With an empty list the index wraps to -1, meaning no class.
  class_place_t last(last_class_index(), function_line_section, 100);
  // The first place is both the lower bound and the starting position. The places' methods receive
  // the lines as user data, whereas the handlers set next receive the whole view.
  view->viewer = create_custom_viewer("", form, &first, &last, &first, 0, &view->lines);
  set_custom_viewer_handlers(view->viewer, classes_view_keyboard, classes_view_popup, nullptr,
                             nullptr, classes_view_dblclick, nullptr, nullptr, view);
  hook_to_notification_point(HT_UI, classes_view_ui_hook, view);
  open_tform(form, classes_form_options);
}

}  // namespace

bool idaapi open_classes_view(void *) {
  guarded(open_view);
  return true;
}
