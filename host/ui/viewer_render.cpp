#include "ui/viewer_render.hpp"

#include <algorithm>

#include "ui/color_tags.hpp"
#include "ui/graph_view.hpp"
#include "ui/terminal_colors.hpp"
#include "ui/transcript.hpp"

namespace ui {
namespace {

qstring place_text(const TCustomControl *cv, const place_t *p) {
  char where[MAXSTR];
  p->print(cv->ud, where, sizeof(where));
  return where;
}

// One place's lines; a generator that claims more lines than it was allowed is cut to the
// allowance, one that leaves unclaimed lines behind has them freed.
int generate_lines(const TCustomControl *cv, const place_t *p, int budget, rendering_t *r) {
  qvector<char *> lines(budget + 1, nullptr);
  int default_lnnum = 0;
  color_t prefix = 1;
  bgcolor_t bg = DEFCOLOR;
  int n = p->generate(cv->ud, lines.data(), budget, &default_lnnum, &prefix, &bg);
  if (n > budget) {
    r->problems.push_back(qformat("place %s wrote %d lines, more than the %d allowed",
                                  place_text(cv, p).c_str(), n, budget));
    n = budget;
  }
  if (n < 0) n = 0;
  for (int i = 0; i <= budget; ++i) {
    if (i < n) {
      rendered_line_t line;
      line.place = copy_place(p);
      line.place->lnnum = short(i);
      line.text = lines[i] != nullptr ? lines[i] : "";
      line.bg = bg;
      line.prefix = prefix;
      r->lines.push_back(std::move(line));
    }
    if (lines[i] != nullptr) qfree(lines[i]);
  }
  return n;
}

// The first place of the view. The host draws from the viewer's current place, brought back
// into range as after any change of what the viewer shows, and steps back from it with prev()
// until beginning() holds (or the first place of the range is reached).
place_ptr first_place(const TCustomControl *cv, rendering_t *r) {
  const place_t *from =
      cv->keyboard.place != nullptr ? cv->keyboard.place.get() : cv->minplace.get();
  place_ptr p = copy_place(from);
  p->adjust(cv->ud);
  for (int steps = 0; !p->beginning(cv->ud) && p->compare(cv->minplace.get()) > 0; ++steps) {
    if (steps >= view_line_budget) {
      r->problems.push_back(qformat("the walk back stopped after %d places", view_line_budget));
      break;
    }
    place_ptr after = copy_place(p.get());
    if (!p->prev(cv->ud)) {
      p = std::move(after);
      break;
    }
    if (p->compare(after.get()) >= 0) {
      r->problems.push_back("prev() did not move back from place " + place_text(cv, after.get()));
      p = std::move(after);
      break;
    }
  }
  return p;
}

}  // namespace

rendering_t render_viewer(TCustomControl *cv) {
  rendering_t r;
  if (!is_live_viewer(cv) || cv->minplace == nullptr) return r;
  cv->refresh_requested = false;
  place_ptr p = first_place(cv, &r);
  for (;;) {
    int room = view_line_budget - int(r.lines.size());
    if (room <= 0) {
      r.problems.push_back(qformat("the view was cut at %d lines", view_line_budget));
      break;
    }
    generate_lines(cv, p.get(), std::min(room, place_line_budget), &r);
    if (p->ending(cv->ud)) break;
    place_ptr before = copy_place(p.get());
    if (!p->next(cv->ud)) break;
    if (p->compare(before.get()) <= 0) {
      r.problems.push_back("next() did not move forward from place " +
                           place_text(cv, before.get()));
      break;
    }
  }
  return r;
}

int position_line(const TCustomControl *cv, const rendering_t &r, bool mouse) {
  const view_position_t &pos = mouse ? cv->mouse : cv->keyboard;
  if (pos.place == nullptr) return -1;
  int first_of_place = -1;
  for (size_t i = 0; i < r.lines.size(); ++i) {
    if (r.lines[i].place->compare(pos.place.get()) != 0) continue;
    if (first_of_place < 0) first_of_place = int(i);
    if (r.lines[i].place->lnnum == pos.place->lnnum) return int(i);
  }
  return first_of_place;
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

int line_of(const TCustomControl *cv, const rendering_t &r, const view_position_t &pos) {
  if (pos.place == nullptr) return -1;
  for (size_t i = 0; i < r.lines.size(); ++i)
    if (r.lines[i].place->compare(pos.place.get()) == 0 &&
        r.lines[i].place->lnnum == pos.place->lnnum)
      return int(i);
  for (size_t i = 0; i < r.lines.size(); ++i)
    if (r.lines[i].place->compare(pos.place.get()) == 0) return int(i);
  return -1;
}

}  // namespace

void write_viewer(TCustomControl *cv, line_style style) {
  if (cv->kind == control_kind_t::graph) {
    write_graph(cv);
    return;
  }
  rendering_t r = render_viewer(cv);
  int cursor = position_line(cv, r, false);
  int sel_from = line_of(cv, r, cv->sel_begin), sel_to = line_of(cv, r, cv->sel_end);
  if (sel_from > sel_to) std::swap(sel_from, sel_to);
  qstring head = "view " + quoted(cv->form != nullptr ? cv->form->caption : cv->title) + ", " +
                 std::to_string(r.lines.size()) + (r.lines.size() == 1 ? " line" : " lines");
  if (cursor >= 0)
    head += ", cursor " + std::to_string(cursor) + ":" + std::to_string(cv->keyboard.x);
  if (sel_from >= 0)
    head += ", selection " + std::to_string(sel_from) + "-" + std::to_string(sel_to);
  write_entry('=', head);
  int width = std::max<int>(2, int(std::to_string(r.lines.size()).size()));
  for (size_t i = 0; i < r.lines.size(); ++i) {
    const rendered_line_t &l = r.lines[i];
    char mark = int(i) == cursor                                            ? '>'
                : (sel_from >= 0 && int(i) >= sel_from && int(i) <= sel_to) ? '+'
                                                                            : ' ';
    qstring s = qformat("%*u%c", width, unsigned(i), mark);
    if (l.bg != DEFCOLOR) s += qformat("[%06X]", unsigned(l.bg & 0xFFFFFF));
    s += " ";
    s += style == line_style::plain  ? tag_remove(l.text.c_str())
         : style == line_style::tags ? render_tags(l.text.c_str())
                                     : terminal_colored(l.text.c_str());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    write_entry('=', s);
  }
  for (const qstring &p : r.problems) write_entry('#', "viewer problem: " + p);
}

void write_form(TForm *form, line_style style) {
  if (form->controls.empty()) {
    write_entry('=', "window " + quoted(form->caption) + " has no viewer");
    return;
  }
  for (TCustomControl *cv : form->controls) write_viewer(cv, style);
}

}  // namespace ui
