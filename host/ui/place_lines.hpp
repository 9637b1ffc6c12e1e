// A viewer's lines as the host draws them, place by place: a place's lines from generate(),
// and the steps to the place before or after, which stop where the place class says the view
// ends and where a faulty class fails to move.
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

// Lines the host asks from one place at most.
constexpr int place_line_budget = 256;

qstring place_text(const TCustomControl *cv, const place_t *p);
// Appends the lines of one place to *r; a generator that claims more lines than it was
// allowed is cut to the allowance (and reported), one that leaves unclaimed lines behind has
// them freed. Returns the number of lines appended.
int generate_lines(const TCustomControl *cv, const place_t *p, int budget, rendering_t *r);
// Moves *p to the next place; false, leaving *p as it was, at the ending place, when next()
// fails, or when next() does not move forward (noted in *problems).
bool step_forward(const TCustomControl *cv, place_ptr *p, qvector<qstring> *problems);
// Moves *p to the place before; false, leaving *p as it was, where beginning() holds, at the
// first place of the range, when prev() fails, or when prev() does not move back (noted in
// *problems).
bool step_back(const TCustomControl *cv, place_ptr *p, qvector<qstring> *problems);
// The keyboard position's place (the range's first place when there is none), brought back
// into range with adjust() as after any change of what the viewer shows.
place_ptr cursor_place(const TCustomControl *cv);

}  // namespace ui
