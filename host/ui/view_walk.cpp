/*
 * Numbers the lines of a whole view by generating its places one after another from the first.
 * walk_view() hands each line to a visitor with a running count; the lookups and the counter after
 * it are visitors that stop at their line or run to the end. They generate the lines anew on each
 * call and drop the problems met.
 */
#include "ui/view_walk.hpp"

namespace ui {
namespace {

// The view's first place: the cursor's, stepped back until the place class says the view
// begins (or the range's first place is reached).
place_ptr first_place(const TCustomControl *cv, qvector<qstring> *problems) {
  place_ptr p = cursor_place(cv);
  for (int steps = 0; step_back(cv, &p, problems);)
    if (++steps >= view_walk_limit) {
      problems->push_back(qformat("the walk back stopped after %d places", view_walk_limit));
      break;
    }
  return p;
}

}  // namespace

int walk_view(TCustomControl *cv, const line_visitor &visit, qvector<qstring> *problems) {
  if (!is_live_viewer(cv) || cv->minplace == nullptr) return 0;
  // Cleared before the lines are generated, so a refresh requested during the walk stays set.
  cv->refresh_requested = false;
  place_ptr p = first_place(cv, problems);
  int number = 0;
  do {
    int room = view_walk_limit - number;
    if (room <= 0) {
      problems->push_back(qformat("the walk over the view stopped after %d lines", number));
      break;
    }
    rendering_t r;
    generate_lines(cv, p.get(), std::min(room, place_line_budget), &r);
    for (qstring &problem : r.problems) problems->push_back(std::move(problem));
    for (const rendered_line_t &line : r.lines)
      if (!visit(line, number++)) return number;
  } while (step_forward(cv, &p, problems));
  return number;
}

bool position_finder_t::see(const rendered_line_t &line, int number) {
  if (want_ == nullptr) return false;
  int order = line.place->compare(want_);
  if (order > 0) return false;
  if (order < 0) return true;
  if (first_of_place_ < 0) first_of_place_ = number;
  if (line.place->lnnum != want_->lnnum) return true;
  exact_ = number;
  return false;
}

int view_line_number(TCustomControl *cv, const view_position_t &pos) {
  position_finder_t finder(pos);
  qvector<qstring> problems;
  walk_view(
      cv, [&](const rendered_line_t &line, int number) { return finder.see(line, number); },
      &problems);
  return finder.line();
}

bool view_line(TCustomControl *cv, int number, rendered_line_t *line) {
  if (number < 0) return false;
  bool found = false;
  qvector<qstring> problems;
  walk_view(
      cv,
      [&](const rendered_line_t &l, int n) {
        if (n < number) return true;
        // The visited line belongs to the walk and is gone after it, hence the copied place.
        line->place = copy_place(l.place.get());
        line->text = l.text;
        line->bg = l.bg;
        line->prefix = l.prefix;
        found = true;
        return false;
      },
      &problems);
  return found;
}

int view_line_count(TCustomControl *cv) {
  qvector<qstring> problems;
  return walk_view(
      cv, [](const rendered_line_t &, int) { return true; }, &problems);
}

}  // namespace ui
