// Rendering a custom viewer the way a host draws it: from the first place, generate its lines
// and move on with next() until it fails or the place is the ending one.
#pragma once
#include "ui/ui_state.hpp"

namespace ui {

struct rendered_line_t {
  place_ptr place;  // lnnum: the line's number within its place
  qstring text;     // with colour tags
  bgcolor_t bg = DEFCOLOR;
  color_t prefix = 1;
};

struct rendering_t {
  qvector<rendered_line_t> lines;
  qvector<qstring> problems;  // faults of the place class that the host worked around
};

// Lines the host asks from one place at most, and lines of a whole view at most.
constexpr int place_line_budget = 256;
constexpr int view_line_budget = 20000;

rendering_t render_viewer(TCustomControl *cv);
// The line of the keyboard or mouse position, -1 when it is not on a rendered line.
int position_line(const TCustomControl *cv, const rendering_t &r, bool mouse);
// The text of the line under the keyboard or mouse position, generated from its place alone
// (the host draws no more than that for it); false when the position is on no line.
bool position_text(const TCustomControl *cv, bool mouse, qstring *text);
// How a view's lines are written: the visible text only, with the colour tags spelled out
// ({num:1}), or in terminal colours for a person at a terminal.
enum class line_style { plain, tags, terminal };
// Writes a form's viewers to the transcript.
void write_form(TForm *form, line_style style);
void write_viewer(TCustomControl *cv, line_style style);

}  // namespace ui
