// Drawing a custom viewer the way a host draws its window: the lines around the keyboard
// position, the cursor's line on the row it is on, the rows above and below filled from the
// places before and after it with prev() and next(). Only what the window shows is generated,
// so a view may have any number of lines.
#pragma once
#include "ui/place_lines.hpp"

namespace ui {

// Rows of a viewer's window.
constexpr int window_rows = 40;

// The window: the keyboard position's line on its row y (as far as the lines above it allow;
// rows beyond the window are its last row), the rows above and below it from the places
// before and after it, up to where the view begins or ends.
rendering_t render_viewer(TCustomControl *cv);
// The row of the window `r` that shows place p's line (its lnnum, else its place's first
// line); -1 when the window does not show it.
int row_of(const rendering_t &r, const place_t *p);
// The row of the keyboard or mouse position, -1 when it is not on a row of `r`.
int position_line(const TCustomControl *cv, const rendering_t &r, bool mouse);
// The text of the line under the keyboard or mouse position, generated from its place alone
// (the host draws no more than that for it); false when the position is on no line.
bool position_text(const TCustomControl *cv, bool mouse, qstring *text);
// How a view's lines are written: the visible text only, with the colour tags spelled out
// ({num:1}), or in terminal colours for a person at a terminal.
enum class line_style { plain, tags, terminal };
// Writes a form's viewers to the transcript: each view whole, from its first line to its last,
// numbered as a session names its lines.
void write_form(TForm *form, line_style style);
void write_viewer(TCustomControl *cv, line_style style);

}  // namespace ui
