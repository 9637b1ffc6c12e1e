// What a user does in a viewer, as the session drives it: moving the keyboard or mouse
// position, keys, clicks, the popup menu, hints and selections. Private to host/ui and qhost.
#pragma once
#include "ui/ui_state.hpp"

namespace ui {

// A session names a view's lines by their number from the view's first line, as the printed
// view shows them (view_walk.hpp); a position moved to a line the window shows takes that
// line's row, one moved elsewhere keeps its row and the window scrolls.
//
// Moves the keyboard (mouse false) or mouse position to a line and column of the view; the
// viewer's cursor or mouse handler is told. false with *error when there is no such line.
bool move_to_line(TCustomControl *cv, bool mouse, int line, int col, qstring *error);
// To the first character of the nth (1-based) occurrence of text in the view's lines.
bool move_to_text(TCustomControl *cv, bool mouse, const char *text, int nth, qstring *error);
// The viewer's keyboard handler's answer (false when it has none).
bool press_key(TCustomControl *cv, int key, int shift);
// A double click at the mouse position (which also becomes the keyboard position).
bool double_click(TCustomControl *cv, int shift);
// Opens the popup: the popup handler builds it; the items are returned.
qvector<popup_item_t> open_popup(TCustomControl *cv);
// Chooses the item titled `title` of the open popup; false with *error when absent.
bool choose_popup_item(TCustomControl *cv, const char *title, bool *result, qstring *error);
// Selects the view's lines from..to (inclusive); the keyboard position moves to the end.
bool select_lines(TCustomControl *cv, int from, int to, qstring *error);
// Selects between two places given by the caller (the Structures window selects offsets).
void select_places(TCustomControl *cv, const place_t *from, int from_x, const place_t *to,
                   int to_x);
// The scroll bar: its positions are the touval() of places, from the range's first place to
// its last; `at` is the keyboard position's.
struct scroll_bar_t {
  uval_t first = 0, last = 0, at = 0;
};
scroll_bar_t scroll_bar(TCustomControl *cv);
// Drags the scroll bar to `value`: the keyboard position moves to the place there, the
// current place's makeplace(value) brought into range with adjust(). false with *error when
// the value is off the bar.
bool scroll_to(TCustomControl *cv, uval_t value, qstring *error);
// An arrow key the viewer's handler left to the host: the keyboard position moves one line
// down or up, within its place's lines, else to the first line of the next place (next()) or
// the last of the one before (prev()), never past ending() or beginning(); it moves a row in
// the window, which scrolls at its top and bottom rows. false when it stays.
bool step_line(TCustomControl *cv, bool down);
// Asks the HT_UI handlers for a hint at a line of the view (-1: the mouse position); false when
// nobody gives one.
bool hint_at(TCustomControl *cv, int line, qstring *hint, int *important_lines, qstring *error);

}  // namespace ui
