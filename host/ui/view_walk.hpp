// Walking a whole view from its first line, for what names a line by its number in the view
// as a transcript prints it: a session's line numbers, its search for a text, the printed
// view. The first place is found as the host draws: stepping back from the cursor until
// beginning() holds. The viewer itself draws only its window (viewer_render.hpp).
#pragma once
#include <functional>

#include "ui/place_lines.hpp"

namespace ui {

// Lines a walk over a whole view goes through at most. Only a place class whose next() moves
// on for ever and whose ending() never holds gets there; the walk then says where it stopped.
constexpr int view_walk_limit = 1 << 21;

// Calls visit(line, number) for the view's lines in order until it returns false or the view
// ends; faults of the place class go to *problems. Returns the number of lines visited.
using line_visitor = std::function<bool(const rendered_line_t &line, int number)>;
int walk_view(TCustomControl *cv, const line_visitor &visit, qvector<qstring> *problems);
// The number of a position's line: the line of its place and lnnum, else the first line of
// its place; -1 when no line of the view is at the position.
int view_line_number(TCustomControl *cv, const view_position_t &pos);
// The view's line numbered `number` (its place copied); false when the view is shorter.
bool view_line(TCustomControl *cv, int number, rendered_line_t *line);
// How many lines the view has.
int view_line_count(TCustomControl *cv);

// Finds the line of one position while a walk goes by.
class position_finder_t {
 public:
  explicit position_finder_t(const view_position_t &pos) : want_(pos.place.get()) {}
  // false once the walk is past the position, so that a walk for it alone can stop.
  bool see(const rendered_line_t &line, int number);
  int line() const { return exact_ >= 0 ? exact_ : first_of_place_; }

 private:
  const place_t *want_;
  int exact_ = -1, first_of_place_ = -1;
};

}  // namespace ui
