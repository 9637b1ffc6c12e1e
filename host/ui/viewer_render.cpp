#include "ui/viewer_render.hpp"

#include <algorithm>

#include "ui/color_tags.hpp"
#include "ui/graph_view.hpp"
#include "ui/terminal_colors.hpp"
#include "ui/transcript.hpp"
#include "ui/view_walk.hpp"

namespace ui {
namespace {

void take_problems(rendering_t *from, rendering_t *to) {
  for (qstring &p : from->problems) to->problems.push_back(std::move(p));
}

// The cursor's line within its place's lines: its lnnum when the place is one the view holds
// and has that line, else the place's first line.
int cursor_lnnum(const TCustomControl *cv, const place_t *adjusted, int lines) {
  const place_t *at = cv->keyboard.place.get();
  if (at == nullptr || at->compare(adjusted) != 0) return 0;
  return at->lnnum >= 0 && at->lnnum < lines ? at->lnnum : 0;
}

// Appends the lines of `from`, skipping the first *skip of them, while the window has room.
void fill(rendering_t *from, int *skip, rendering_t *window) {
  for (rendered_line_t &line : from->lines) {
    if (int(window->lines.size()) >= window_rows) break;
    if (*skip > 0) {
      --*skip;
      continue;
    }
    window->lines.push_back(std::move(line));
  }
  take_problems(from, window);
}

}  // namespace

rendering_t render_viewer(TCustomControl *cv) {
  rendering_t window;
  if (!is_live_viewer(cv) || cv->minplace == nullptr) return window;
  cv->refresh_requested = false;
  place_ptr at = cursor_place(cv);
  rendering_t cursor;
  int n = generate_lines(cv, at.get(), place_line_budget, &cursor);
  int row = std::clamp(cv->keyboard.y, 0, window_rows - 1);
  // The rows above the cursor's line: its own place's lines before it, then the places before.
  int above = cursor_lnnum(cv, at.get(), n);
  qvector<rendering_t> before;  // the nearest place first
  for (place_ptr p = copy_place(at.get()); above < row && step_back(cv, &p, &window.problems);) {
    rendering_t lines;
    above += generate_lines(cv, p.get(), place_line_budget, &lines);
    before.push_back(std::move(lines));
  }
  int skip = std::max(0, above - row);
  for (auto it = before.rbegin(); it != before.rend(); ++it) fill(&*it, &skip, &window);
  fill(&cursor, &skip, &window);
  // The rows below, from the places after it, as long as the window has room.
  while (int(window.lines.size()) < window_rows && step_forward(cv, &at, &window.problems)) {
    rendering_t lines;
    generate_lines(cv, at.get(), place_line_budget, &lines);
    fill(&lines, &skip, &window);
  }
  return window;
}

int row_of(const rendering_t &r, const place_t *p) {
  if (p == nullptr) return -1;
  int first_of_place = -1;
  for (size_t i = 0; i < r.lines.size(); ++i) {
    if (r.lines[i].place->compare(p) != 0) continue;
    if (first_of_place < 0) first_of_place = int(i);
    if (r.lines[i].place->lnnum == p->lnnum) return int(i);
  }
  return first_of_place;
}

int position_line(const TCustomControl *cv, const rendering_t &r, bool mouse) {
  return row_of(r, (mouse ? cv->mouse : cv->keyboard).place.get());
}

bool position_text(const TCustomControl *cv, bool mouse, qstring *text) {
  const view_position_t &pos = mouse ? cv->mouse : cv->keyboard;
  if (!is_live_viewer(cv) || cv->minplace == nullptr || pos.place == nullptr) return false;
  // A place the range does not hold is drawn as another one: no line of the view is it.
  place_ptr p = copy_place(pos.place.get());
  p->adjust(cv->ud);
  if (p->compare(pos.place.get()) != 0) return false;
  rendering_t r;
  int n = generate_lines(cv, p.get(), place_line_budget, &r);
  if (n == 0) return false;
  *text = r.lines[pos.place->lnnum >= 0 && pos.place->lnnum < n ? pos.place->lnnum : 0].text;
  return true;
}

namespace {

qstring styled(const qstring &text, line_style style) {
  return style == line_style::plain  ? tag_remove(text.c_str())
         : style == line_style::tags ? render_tags(text.c_str())
                                     : terminal_colored(text.c_str());
}

// What the head of a printed view says: its size and the lines of the cursor and selection.
struct view_marks_t {
  int lines = 0, cursor = -1, sel_from = -1, sel_to = -1;
};

view_marks_t find_marks(TCustomControl *cv) {
  position_finder_t cursor(cv->keyboard), sel_begin(cv->sel_begin), sel_end(cv->sel_end);
  qvector<qstring> problems;  // the printing walk reports them
  view_marks_t m;
  m.lines = walk_view(
      cv,
      [&](const rendered_line_t &line, int number) {
        cursor.see(line, number);
        sel_begin.see(line, number);
        sel_end.see(line, number);
        return true;
      },
      &problems);
  m.cursor = cursor.line();
  m.sel_from = sel_begin.line();
  m.sel_to = sel_end.line();
  if (m.sel_from > m.sel_to) std::swap(m.sel_from, m.sel_to);
  return m;
}

}  // namespace

// The view is walked twice, for its head and then for its lines, so that printing a long
// view keeps no more than one place's lines.
void write_viewer(TCustomControl *cv, line_style style) {
  if (cv->kind == control_kind_t::graph) {
    write_graph(cv);
    return;
  }
  view_marks_t m = find_marks(cv);
  qstring head = "view " + quoted(cv->form != nullptr ? cv->form->caption : cv->title) + ", " +
                 std::to_string(m.lines) + (m.lines == 1 ? " line" : " lines");
  if (m.cursor >= 0)
    head += ", cursor " + std::to_string(m.cursor) + ":" + std::to_string(cv->keyboard.x);
  if (m.sel_from >= 0)
    head += ", selection " + std::to_string(m.sel_from) + "-" + std::to_string(m.sel_to);
  write_entry('=', head);
  int width = std::max<int>(2, int(std::to_string(m.lines).size()));
  qvector<qstring> problems;
  walk_view(
      cv,
      [&](const rendered_line_t &l, int i) {
        char mark = i == m.cursor                                           ? '>'
                    : (m.sel_from >= 0 && i >= m.sel_from && i <= m.sel_to) ? '+'
                                                                            : ' ';
        qstring s = qformat("%*u%c", width, unsigned(i), mark);
        if (l.bg != DEFCOLOR) s += qformat("[%06X]", unsigned(l.bg & 0xFFFFFF));
        s += " ";
        s += styled(l.text, style);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        write_entry('=', s);
        return true;
      },
      &problems);
  for (const qstring &p : problems) write_entry('#', "viewer problem: " + p);
}

void write_form(TForm *form, line_style style) {
  if (form->controls.empty()) {
    write_entry('=', "window " + quoted(form->caption) + " has no viewer");
    return;
  }
  for (TCustomControl *cv : form->controls) write_viewer(cv, style);
}

}  // namespace ui
