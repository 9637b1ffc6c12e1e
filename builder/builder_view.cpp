/*
 * Shows a structure builder's fields in a custom viewer and turns keys and popup picks into edits
 * of that builder. An editing key passes from on_keydown through handle_key to on_place, which
 * reads the place under the cursor, runs one command and redraws only when the command returns
 * true; popup edits reach the same on_place through popup_command. Commands find a field by its
 * position in offset order and a candidate by its position within the field. The view record is
 * allocated when the window opens and deleted by the UI notification for its form.
 */
#include "builder/builder_view.hpp"

#include <cstring>
#include <string>

#include "builder/function_list.hpp"
#include "builder/new_struc_place.hpp"
#include "builder/struct_type.hpp"
#include "core/host_guard.hpp"

namespace {

// Also the key by which open_builder_view finds a window that is already open.
constexpr const char *view_title = "new structure";
constexpr int view_form_options = 0x94;
// Shared by the printed default and the copied answer, so an answer longer than 1023 characters is
// cut.
constexpr size_t type_text_size = 1024;

// The place under the keyboard cursor, nullptr when the viewer has none.
const new_struc_place_t *current_place(const struc_view_t &view) {
  // A null place stays null through dynamic_cast, and a place of another class becomes null too,
  // so callers need one test.
  return dynamic_cast<const new_struc_place_t *>(
      get_custom_viewer_place(view.viewer, false, nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------------
// The editing commands, on the field (and candidate) of a place.

bool change_nesting(new_struc_t &b, int index, int step, bool single) {
  auto first = b.field_by_index(index);
  if (first == b.fields.end()) return false;
  // Unless single is set, the step reaches from the cursor field to the last field, not just to
  // the end of its nested run.
  auto last = single ? std::next(first) : b.fields.end();
  // All fields are tested before the first one changes: stepping levels 2, 1, 0 by -1 is refused
  // whole, because the last would reach -1, and the other two keep their levels.
  if (step < 0)
    for (auto it = first; it != last; ++it)
      if (it->second.nesting == 0) return false;
  for (auto it = first; it != last; ++it) it->second.nesting += step;
  return true;
}

bool set_master_offset(new_struc_t &b, int index) {
  auto it = b.field_by_index(index);
  if (it == b.fields.end()) return false;
  // The map key is the field's offset: with fields at 0, 4 and 12, index 2 makes 12 the master
  // offset.
  b.master_offset = int32_t(it->first);
  return true;
}

bool make_array(new_struc_t &b, int index) {
  auto it = b.field_by_index(index);
  if (it == b.fields.end()) return false;
  // The flag flips, so the same command also turns an array back into a single member.
  it->second.is_array = !it->second.is_array;
  return true;
}

// The kernel's variable parse wants a declarator ("int count;"), while a bare type ("int;") is
// what a user most often types for a candidate; the type parse takes it. The second attempt
// reports why the text is refused, the first stays silent so nothing is reported twice.
bool parse_candidate_type(const char *text, typestring *type) {
  qstring name;
  qtype t, fields;
  if (!parse_decl(idati, text, &name, &t, &fields, PT_VAR | PT_SIL)) {
    // Both attempts share these outputs, so they are emptied to keep leftovers of the first parse
    // out of the second.
    name.clear();
    t.clear();
    fields.clear();
    if (!parse_decl(idati, text, &name, &t, &fields, PT_TYP) || t.empty()) return false;
  }
  *type = typestring(t, fields);
  return true;
}

// Asks for a declaration until it parses; false on cancel.
bool ask_type(const char *defval, typestring *type) {
  for (;;) {
    // A refused answer brings the prompt back with the same defval, not with the text that was
    // refused; cancelling is the way out.
    const char *answer = askstr(HIST_TYPE, defval, "Enter type");
    if (answer == nullptr) return false;
    char text[type_text_size];
    qstrncpy(text, answer, sizeof(text));
    const size_t len = strlen(text);
    // Adds the terminator only when it is absent and fits: "int" has length 3, so ';' lands at
    // index 3 and the new null at 4. An empty answer becomes ";" and goes to the parser like any
    // other text.
    if ((len == 0 || text[len - 1] != ';') && len + 1 < sizeof(text)) qstrncpy(text + len, ";", 2);
    if (parse_candidate_type(text, type)) return true;
  }
}

bool change_type(new_struc_t &b, int index, int sub) {
  auto it = b.field_by_index(index);
  // The place may name a field without candidates, so sub is checked against the list before it is
  // used as an index.
  if (it == b.fields.end() || sub < 0 || size_t(sub) >= it->second.types.size()) return false;
  type_record_t &candidate = it->second.types[sub];
  char defval[type_text_size];
  // A type that cannot be printed still can be replaced; the prompt then starts empty.
  if (print_type_to_one_line(defval, sizeof(defval), candidate.type, "dummy") < 0) defval[0] = '\0';
  typestring type;
  if (!ask_type(defval, &type)) return false;
  // Only the type is replaced. The enabled flag stays, so the field's disabled count remains
  // right.
  candidate.type = type;
  return true;
}

// The fields around the cursor field that share its nesting level become one structure,
// which the first of them takes as its only candidate.
bool pack_substruct(new_struc_t &b, int index) {
  auto cursor = b.field_by_index(index);
  if (cursor == b.fields.end()) return false;
  const int32_t level = cursor->second.nesting;
  // The run grows both ways from the cursor while the level matches: for levels 0, 1, 1, 0 with
  // the cursor at index 2, first stops at index 1 and end at index 3, one past the run.
  auto first = cursor;
  while (first != b.fields.begin() && std::prev(first)->second.nesting == level) --first;
  auto end = std::next(cursor);
  while (end != b.fields.end() && end->second.nesting == level) ++end;
  // The build gets pointers to copies, so first and end are still the bounds of the run when the
  // fields are replaced below.
  field_iter_t from = first, to = end;
  typestring type;
  // Nothing has been modified yet, so a failed build leaves the fields as they were.
  if (!build_struct_type(b, "dummy", &type, nullptr, &from, &to)) return false;
  scan_info_v2_t &packed = first->second;
  // The old candidates go together with their disabled count, which has to restart at 0 to match
  // the single enabled record.
  packed.types.assign(1, type_record_t{type, true});
  packed.disabled = 0;
  // The packed field leaves the level it was nested at; a run at the outermost level stays
  // there (a negative level has no indentation to show).
  packed.nesting = level > 0 ? level - 1 : 0;
  // finalize_structure consults this map before the built members, so a followed variable pointing
  // at this offset gets a pointer to the packed type.
  b.member_types[int32_t(first->first)] = type;
  // Erased last, because the build reads these fields. Erasing from a std::map leaves iterators
  // and references to other elements valid, so first and packed survive.
  b.fields.erase(std::next(first), end);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Keys and popup.

using place_command_t = bool (*)(new_struc_t &b, const new_struc_place_t &p, int shift);

// Common path of the editing commands. False means no place, no builder or a refused edit, and
// then the viewer is not redrawn.
bool on_place(struc_view_t &view, place_command_t command, int shift) {
  const new_struc_place_t *p = current_place(view);
  if (p == nullptr || view.builder == nullptr) return false;
  const new_struc_place_t place = *p;  // the viewer's own place moves on refresh
  if (!command(*view.builder, place, shift)) return false;
  refresh_custom_viewer(view.viewer);
  return true;
}

// Shift limits the change to the cursor field; without it the following fields move as well.
bool nest_more(new_struc_t &b, const new_struc_place_t &p, int shift) {
  return change_nesting(b, p.index, 1, shift != 0);
}
bool nest_less(new_struc_t &b, const new_struc_place_t &p, int shift) {
  return change_nesting(b, p.index, -1, shift != 0);
}
bool toggle(new_struc_t &b, const new_struc_place_t &p, int) {
  return b.toggle_candidate(p.index, p.sub);
}
bool pack(new_struc_t &b, const new_struc_place_t &p, int) { return pack_substruct(b, p.index); }
bool array(new_struc_t &b, const new_struc_place_t &p, int) { return make_array(b, p.index); }
bool retype(new_struc_t &b, const new_struc_place_t &p, int) {
  return change_type(b, p.index, p.sub);
}
bool master(new_struc_t &b, const new_struc_place_t &p, int) {
  return set_master_offset(b, p.index);
}

bool handle_key(struc_view_t &view, int key, int shift) {
  switch (key) {
    case VK_ESCAPE:
      // The view must not be used after this call, since the form's disappearance is what deletes
      // it.
      close_tform(view.form, FORM_SAVE);
      return true;
    case VK_PLUS_SIGN:
    case VK_ADD:
      return on_place(view, nest_more, shift);
    case VK_MINUS_SIGN:
    case VK_SUBTRACT:
      return on_place(view, nest_less, shift);
    case VK_DELETE:
      return on_place(view, toggle, shift);
    case 'P':
      return on_place(view, pack, shift);
    case 'R':
      return on_place(view, array, shift);
    case 'X':
      // Works on the builder's function list rather than on a field, so it needs no place and
      // bypasses on_place.
      return jump_to_next_function(&view);
    case 'Y':
      return on_place(view, retype, shift);
    case VK_MULTIPLY:
      return on_place(view, master, shift);
    default:
      return false;
  }
}

bool idaapi on_keydown(TCustomControl *, int key, int shift, void *ud) {
  return guarded(false, [&] {
    return ud != nullptr && handle_key(*static_cast<struc_view_t *>(ud), key, shift);
  });
}

// Taking the command as a template argument gives each one its own plain callback and leaves ud
// free for the view. Shift is passed as 0, as a menu pick has none.
template <place_command_t command>
bool idaapi popup_command(void *ud) {
  return guarded(false, [ud] {
    return ud != nullptr && on_place(*static_cast<struc_view_t *>(ud), command, 0);
  });
}

bool idaapi popup_function_list(void *ud) {
  return guarded(false, [ud] { return show_function_list(static_cast<struc_view_t *>(ud)); });
}

bool idaapi popup_next_function(void *ud) {
  return guarded(false, [ud] { return jump_to_next_function(static_cast<struc_view_t *>(ud)); });
}

void idaapi on_popup(TCustomControl *cv, void *ud) {
  guarded([&] {
    auto *view = static_cast<struc_view_t *>(ud);
    // Empties the menu first; the items are added anew at each opening and would otherwise pile
    // up.
    set_custom_viewer_popup_menu(cv, nullptr);
    add_custom_viewer_popup_item(cv, "pack substruct", "P", popup_command<pack>, view);
    add_custom_viewer_popup_item(cv, "change type", "Y", popup_command<retype>, view);
    add_custom_viewer_popup_item(cv, "make array", "R", popup_command<array>, view);
    // The last two items depend on what the scans have found so far, so they are decided at each
    // opening and need a builder to ask.
    if (view == nullptr || view->builder == nullptr) return;
    if (has_detected_functions(*view->builder))
      add_custom_viewer_popup_item(cv, "show function list", "", popup_function_list, view);
    if (has_unvisited_functions(*view->builder))
      add_custom_viewer_popup_item(cv, "jump to next function in function list", "X",
                                   popup_next_function, view);
  });
}

bool idaapi on_dblclick(TCustomControl *, int, void *) { return false; }

void idaapi on_curpos(TCustomControl *, void *) {}

// Hints, and the end of the view: the record goes with its form.
int idaapi on_ui_notification(void *ud, int code, va_list va) {
  auto *view = static_cast<struc_view_t *>(ud);
  // The arguments must be pulled in exactly this order and with these types, as va_arg cannot
  // check them.
  if (code == ui_get_custom_viewer_hint) {
    TCustomControl *viewer = va_arg(va, TCustomControl *);
    place_t *place = va_arg(va, place_t *);
    int *important_lines = va_arg(va, int *);
    qstring *hint = va_arg(va, qstring *);
    const auto *p = dynamic_cast<const new_struc_place_t *>(place);
    if (viewer != view->viewer || p == nullptr) return 0;
    *hint = qformat("Hint for line %d", p->index);
    *important_lines = 1;
    return 1;
  }
  // UI notifications arrive for other windows too, so the form is compared before anything is
  // released.
  if (code == ui_tform_invisible) {
    TForm *form = va_arg(va, TForm *);
    if (form != view->form) return 0;
    // Unhooked with the same view pointer it was hooked with, and before the delete, so no later
    // notification receives a dangling record.
    unhook_from_notification_point(HT_UI, on_ui_notification, view);
    delete view;
  }
  return 0;
}

}  // namespace

bool open_builder_view(new_struc_t *builder) {
  // One view at a time: an open one is only brought forward and keeps the builder it was created
  // with.
  if (TForm *form = find_tform(view_title); form != nullptr) {
    switchto_tform(form, true);
    return true;
  }
  HWND hwnd = nullptr;
  // Owned by no variable after this function returns; on_ui_notification frees it when the form
  // goes.
  auto *view = new struc_view_t;
  view->form = create_tform(view_title, &hwnd);
  view->builder = builder;
  // Places are inclusive and count from 0, so three fields give a last index of 2.
  new_struc_place_t first(0, 0), last(builder->field_count() - 1, 0);
  view->viewer = create_custom_viewer("", view->form, &first, &last, &first, 0, builder);
  set_custom_viewer_handlers(view->viewer, on_keydown, on_popup, nullptr, nullptr, on_dblclick,
                             on_curpos, nullptr, view);
  // Hooked before the form is shown, so that its whole visible life is covered.
  hook_to_notification_point(HT_UI, on_ui_notification, view);
  open_tform(view->form, view_form_options);
  return true;
}
