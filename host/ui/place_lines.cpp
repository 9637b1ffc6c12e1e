#include "ui/place_lines.hpp"

namespace ui {

qstring place_text(const TCustomControl *cv, const place_t *p) {
  char where[MAXSTR];
  p->print(cv->ud, where, sizeof(where));
  return where;
}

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

bool step_forward(const TCustomControl *cv, place_ptr *p, qvector<qstring> *problems) {
  if ((*p)->ending(cv->ud)) return false;
  place_ptr moved = copy_place(p->get());
  if (!moved->next(cv->ud)) return false;
  if (moved->compare(p->get()) <= 0) {
    problems->push_back("next() did not move forward from place " + place_text(cv, p->get()));
    return false;
  }
  *p = std::move(moved);
  return true;
}

bool step_back(const TCustomControl *cv, place_ptr *p, qvector<qstring> *problems) {
  if ((*p)->beginning(cv->ud) || (*p)->compare(cv->minplace.get()) <= 0) return false;
  place_ptr moved = copy_place(p->get());
  if (!moved->prev(cv->ud)) return false;
  if (moved->compare(p->get()) >= 0) {
    problems->push_back("prev() did not move back from place " + place_text(cv, p->get()));
    return false;
  }
  *p = std::move(moved);
  return true;
}

place_ptr cursor_place(const TCustomControl *cv) {
  place_ptr p =
      copy_place(cv->keyboard.place != nullptr ? cv->keyboard.place.get() : cv->minplace.get());
  p->adjust(cv->ud);
  return p;
}

}  // namespace ui
