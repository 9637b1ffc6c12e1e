// Windows and the viewers inside them: show, focus, close-window, windows, positions, keys,
// clicks, popups, hints, selections and the Structures window.
#include <cctype>

#include "session.hpp"
#include "struct.hpp"
#include "ui/transcript.hpp"
#include "ui/view_walk.hpp"
#include "ui/viewer_driver.hpp"
#include "ui/viewer_render.hpp"

namespace qhost {
namespace {

struct key_name {
  const char *name;
  int code;
};
// Names are matched exactly, case included. The error text in key_code spells out the same names
// and must be kept in step with this table.
constexpr key_name named_keys[] = {
    {"Enter", VK_RETURN},
    {"Escape", VK_ESCAPE},
    {"Delete", VK_DELETE},
    {"Plus", VK_PLUS_SIGN},
    {"Minus", VK_MINUS_SIGN},
    {"KeypadPlus", VK_ADD},
    {"KeypadMinus", VK_SUBTRACT},
    {"KeypadMultiply", VK_MULTIPLY},
    {"Up", VK_UP},
    {"Down", VK_DOWN},
};

// Letters and digits use their uppercase character as the virtual key code, so "a" and "A" both
// give 0x41 and "5" gives 0x35. Everything else must be in named_keys.
int key_code(const qstring &k) {
  if (k.size() == 1 && isalnum(uchar(k[0]))) return toupper(uchar(k[0]));
  for (const key_name &n : named_keys)
    if (k == n.name) return n.code;
  throw script_error("unknown key '" + k +
                     "' (a letter, a digit, Enter, Escape, Delete, Plus, Minus, KeypadPlus, "
                     "KeypadMinus, KeypadMultiply, Up, Down)");
}

// `from` is the index of the first modifier word: 1 after a key name, 0 when the line holds
// modifiers alone. The flags are or-ed together, so order and repetition make no difference.
int shift_state(const script_line_t &l, size_t from) {
  int shift = 0;
  for (size_t i = from; i < l.args.size(); ++i) {
    const qstring &m = l.args[i].text;
    if (m == "shift")
      shift |= VES_SHIFT;
    else if (m == "alt")
      shift |= VES_ALT;
    else if (m == "ctrl")
      shift |= VES_CTRL;
    else
      throw script_error("unknown modifier '" + m + "' (shift, alt, ctrl)");
  }
  return shift;
}

// The text starts with a space so it can be appended directly: shift and ctrl give " with shift
// ctrl", no modifiers give nothing. The order is fixed, whatever order the script used.
qstring modifiers_text(int shift) {
  qstring s;
  if (shift & VES_SHIFT) s += " shift";
  if (shift & VES_ALT) s += " alt";
  if (shift & VES_CTRL) s += " ctrl";
  return s.empty() ? s : " with" + s;
}

// A window that exists but is hidden counts as not open. Callers get a viewer that is not null.
TCustomControl *structures_viewer() {
  TForm *f = find_tform("Structures");
  TCustomControl *cv = ui::form_viewer(f);
  if (cv == nullptr || !f->visible) throw script_error("the Structures window is not open");
  return cv;
}

// Goes from name to id to index, since a structplace_t is built from the index. An unknown name is
// an error here, unlike in the lookup commands.
uval_t struct_index(const token_t &name) {
  tid_t id = get_struc_id(name.text.c_str());
  if (id == BADADDR) throw script_error("no structure named '" + name.text + "'");
  return get_struc_idx(id);
}

}  // namespace

// Callers use the result without a null check; this throw is what allows it.
TCustomControl *session::focused_viewer() {
  TCustomControl *cv = get_current_viewer();
  if (cv == nullptr) throw script_error("no window with a viewer has the focus");
  return cv;
}

// `i` must be a valid index into the arguments, as it is not checked here. A hidden window is
// refused like a missing one.
TForm *session::form_arg(const script_line_t &l, size_t i) {
  TForm *f = find_tform(l.args[i].text.c_str());
  if (f == nullptr || !f->visible)
    throw script_error("no window " + ui::quoted(l.args[i].text) + " is open");
  return f;
}

void session::cmd_show(const script_line_t &l) {
  const token_t *last = l.args.empty() ? nullptr : &l.args.back();
  // The style word must be last and unquoted. `show tags` shows the focused window with its tags,
  // while `show "tags"` looks for a window with that caption.
  bool styled = last != nullptr && !last->quoted && (last->text == "plain" || last->text == "tags");
  // What remains after the style word is the caption, if there is one; with none the focused
  // window is shown.
  size_t captions = l.args.size() - (styled ? 1 : 0);
  if (captions > 1) throw usage_error("one caption at most");
  TForm *f = captions == 1 ? form_arg(l, 0) : ui::focused_form();
  if (f == nullptr) throw script_error("no window has the focus");
  // A transcript spells the tags out unless told otherwise; a person at a terminal sees the
  // colours unless asking for the tags.
  ui::line_style style = !styled ? (terminal_colours_ ? text_style() : ui::line_style::tags)
                         : last->text == "tags" ? ui::line_style::tags
                                                : text_style();
  ui::write_form(f, style);
}

void session::cmd_focus(const script_line_t &l) { switchto_tform(form_arg(l, 0), true); }

void session::cmd_close_window(const script_line_t &l) { close_tform(form_arg(l, 0), FORM_SAVE); }

void session::cmd_windows(const script_line_t &l) {
  TForm *focused = ui::focused_form();
  size_t shown = 0;
  for (TForm *f : ui::forms()) {
    // Hidden windows are left out and not counted, so "no windows" also appears when every window
    // is hidden.
    if (!f->visible) continue;
    ++shown;
    qstring kind = "no viewer";
    if (TCustomControl *cv = ui::form_viewer(f))
      kind = cv->kind == control_kind_t::graph     ? "graph viewer"
             : cv->kind == control_kind_t::structs ? "structures viewer"
                                                   : "custom viewer";
    ui::write_entry('=',
                    ui::quoted(f->caption) + " (" + kind + ")" + (f == focused ? " focused" : ""));
  }
  if (shown == 0) ui::write_entry('=', "no windows");
}

// A quoted first argument is text to search for, with an optional occurrence number that defaults
// to 1. Unquoted, the line must hold a line and a column. `mouse` selects which of the viewer's
// two positions is moved and reported.
void session::position_command(const script_line_t &l, bool mouse) {
  TCustomControl *cv = focused_viewer();
  qstring error;
  bool ok;
  if (l.args[0].quoted) {
    int nth = l.args.size() == 2 ? index_arg(l.args[1], "the occurrence", 1) : 1;
    ok = ui::move_to_text(cv, mouse, l.args[0].text.c_str(), nth, &error);
  } else {
    // Comes before args[1] is read, since this form needs both numbers.
    expect_form(l, 2);
    ok = ui::move_to_line(cv, mouse, index_arg(l.args[0], "the line"),
                          index_arg(l.args[1], "the column"), &error);
  }
  if (!ok) throw script_error(error);
  // The position is read back from the viewer, so the entry tells where the move ended and not
  // merely what was asked.
  int x = 0;
  get_custom_viewer_place(cv, mouse, &x, nullptr);
  int line = ui::view_line_number(cv, mouse ? cv->mouse : cv->keyboard);
  ui::write_entry('#', qformat("%s at line %d, column %d", mouse ? "mouse" : "cursor", line, x));
}

void session::cmd_cursor(const script_line_t &l) { position_command(l, false); }
void session::cmd_mouse(const script_line_t &l) { position_command(l, true); }

// Moves the keyboard position by numbers only and takes column 0 when none is given. The entry
// repeats the requested numbers and does not read them back.
void session::cmd_viewer_cursor(const script_line_t &l) {
  qstring error;
  int col = l.args.size() == 2 ? index_arg(l.args[1], "the column") : 0;
  int line = index_arg(l.args[0], "the line");
  if (!ui::move_to_line(focused_viewer(), false, line, col, &error)) throw script_error(error);
  ui::write_entry('#', qformat("cursor at line %d, column %d", line, col));
}

void session::cmd_viewer_scroll(const script_line_t &l) {
  TCustomControl *cv = focused_viewer();
  // The position is unsigned and may use all 32 bits, up to 0xFFFFFFFF.
  uval_t value = uval_t(number_arg(l.args[0], "the scroll bar position", 0, 0xFFFFFFFF));
  qstring error;
  if (!ui::scroll_to(cv, value, &error)) throw script_error(error);
  // Read after the scroll, so the entry shows where the bar stands now, together with its range.
  ui::scroll_bar_t bar = ui::scroll_bar(cv);
  ui::write_entry('#', qformat("scrolled to %u of %u..%u, cursor on line %d", unsigned(bar.at),
                               unsigned(bar.first), unsigned(bar.last),
                               ui::view_line_number(cv, cv->keyboard)));
}

void session::cmd_viewer_select(const script_line_t &l) {
  qstring error;
  if (!ui::select_lines(focused_viewer(), index_arg(l.args[0], "the first line"),
                        index_arg(l.args[1], "the last line"), &error))
    throw script_error(error);
  ui::write_entry('#', "selected lines " + l.args[0].text + " to " + l.args[1].text);
}

// Key and modifiers are decoded before the viewer is touched, so a misspelt word ends the command
// with no key sent.
void session::cmd_key(const script_line_t &l) {
  int code = key_code(l.args[0].text);
  int shift = shift_state(l, 1);
  TCustomControl *cv = focused_viewer();
  bool consumed = ui::press_key(cv, code, shift);
  qstring said = "key " + l.args[0].text + modifiers_text(shift) + ": " +
                 (consumed ? "consumed" : "not consumed");
  // The arrows the viewer leaves alone move its cursor a line.
  if (!consumed && (code == VK_UP || code == VK_DOWN) && ui::is_live_viewer(cv)) {
    // Reached only for an arrow key nobody consumed, and only if the viewer is still live:
    // handling the key may have closed it, and `cv` must not be used then.
    bool moved = ui::step_line(cv, code == VK_DOWN);
    said += qformat(", cursor %s line %d", moved ? "to" : "stays on",
                    ui::view_line_number(cv, cv->keyboard));
  }
  ui::write_entry('#', said);
}

// Needs a mouse position set beforehand, for instance by the mouse command; without a place there
// is nothing to click on.
void session::cmd_dblclick(const script_line_t &l) {
  int shift = shift_state(l, 0);
  TCustomControl *cv = focused_viewer();
  if (cv->mouse.place == nullptr)
    throw script_error("the mouse is not over the view (mouse LINE COL first)");
  bool handled = ui::double_click(cv, shift);
  ui::write_entry('#', qstring("double click") + modifiers_text(shift) + ": " +
                           (handled ? "handled" : "not handled"));
}

void session::cmd_popup(const script_line_t &l) {
  TCustomControl *cv = focused_viewer();
  // The popup is opened in both forms of the command, because choosing an item also works on a
  // menu that has just been built. The returned list serves only the form without arguments.
  qvector<popup_item_t> items = ui::open_popup(cv);
  if (l.args.empty()) {
    ui::write_entry('=', qformat("popup, %u items", unsigned(items.size())));
    for (const popup_item_t &i : items)
      ui::write_entry('=', "  " + ui::quoted(i.title) +
                               (i.hotkey.empty() ? qstring() : " [" + i.hotkey + "]"));
    return;
  }
  // `result` is what the chosen item returned and is only reported; failing to choose the item is
  // the script error.
  bool result = false;
  qstring error;
  if (!ui::choose_popup_item(cv, l.args[0].text.c_str(), &result, &error))
    throw script_error(error);
  ui::write_entry('#', "popup " + ui::quoted(l.args[0].text) + ": " + (result ? "true" : "false"));
}

void session::cmd_hint(const script_line_t &l) {
  // -1 stands for "no line given".
  int line = l.args.empty() ? -1 : index_arg(l.args[0], "the line");
  qstring hint, error;
  int important = 0;
  TCustomControl *cv = focused_viewer();
  bool given = ui::hint_at(cv, line, &hint, &important, &error);
  // No hint with an error text is a failure; no hint without one is a valid answer and prints
  // "hint: none".
  if (!given && !error.empty()) throw script_error(error);
  if (!given)
    ui::write_entry('=', "hint: none");
  else
    ui::write_entry('=',
                    "hint: " + ui::quoted(hint) +
                        qformat(" (%d important line%s)", important, important == 1 ? "" : "s"));
}

void session::cmd_structs_cursor(const script_line_t &l) {
  TCustomControl *cv = structures_viewer();
  structplace_t at(struct_index(l.args[0]), uint32_arg(l.args[1], "the offset"));
  // The jump comes before the focus change, and the place is read back afterwards, so the printed
  // offset is the one the viewer settled on. The cast below holds because this viewer shows
  // structure places.
  jumpto(cv, &at, 0, 0);
  switchto_tform(cv->form, true);
  int x = 0;
  auto *p = static_cast<structplace_t *>(get_custom_viewer_place(cv, false, &x, nullptr));
  ui::write_entry('#', qformat("Structures window at %s, offset 0x%X", l.args[0].text.c_str(),
                               unsigned(p->offset)));
}

void session::cmd_structs_select(const script_line_t &l) {
  TCustomControl *cv = structures_viewer();
  uval_t idx = struct_index(l.args[0]);
  // Both ends are built from the same index, so a selection made here stays within one structure.
  structplace_t from(idx, uint32_arg(l.args[1], "the first offset"));
  structplace_t to(idx, uint32_arg(l.args[2], "the last offset"));
  ui::select_places(cv, &from, 0, &to, 0);
  switchto_tform(cv->form, true);
}

}  // namespace qhost
