#include "ui/place_lines.hpp"

#include <algorithm>
#include <vector>

namespace ui {

qstring place_text(const TCustomControl *cv, const place_t *p) {
  char where[MAXSTR];
  p->print(cv->ud, where, sizeof(where));
  return where;
}

namespace {

// The lines a generator fills: one buffer for every place, all null between calls, so that
// drawing a line costs that line and not the allowance of its place. A generator that draws
// a view while it runs gets a buffer of its own.
class line_buffer_t {
 public:
  line_buffer_t() {
    if (busy_) {
      own_.assign(place_line_budget + 1, nullptr);
      lines_ = own_.data();
    } else {
      busy_ = true;
      lines_ = shared_.data();
    }
  }
  ~line_buffer_t() {
    if (lines_ == shared_.data()) busy_ = false;
  }
  line_buffer_t(const line_buffer_t &) = delete;
  line_buffer_t &operator=(const line_buffer_t &) = delete;
  char **lines() const { return lines_; }

 private:
  static inline bool busy_ = false;
  static inline std::vector<char *> shared_ = std::vector<char *>(place_line_budget + 1, nullptr);
  std::vector<char *> own_;
  char **lines_ = nullptr;
};

// Whether a generator left lines behind in lines[from..to): one branch-free pass, as almost
// every place leaves none.
bool lines_left(char *const *lines, int from, int to) {
  uintptr_t any = 0;
  for (int i = from; i < to; ++i) any |= reinterpret_cast<uintptr_t>(lines[i]);
  return any != 0;
}

}  // namespace

int generate_lines(const TCustomControl *cv, const place_t *p, int budget, rendering_t *r) {
  budget = std::clamp(budget, 0, place_line_budget);
  line_buffer_t buffer;
  char **lines = buffer.lines();
  int default_lnnum = 0;
  color_t prefix = 1;
  bgcolor_t bg = DEFCOLOR;
  int n = p->generate(cv->ud, lines, budget, &default_lnnum, &prefix, &bg);
  if (n > budget) {
    r->problems.push_back(qformat("place %s wrote %d lines, more than the %d allowed",
                                  place_text(cv, p).c_str(), n, budget));
    n = budget;
  }
  if (n < 0) n = 0;
  for (int i = 0; i < n; ++i) {
    rendered_line_t line;
    line.place = copy_place(p);
    line.place->lnnum = short(i);
    line.text = lines[i] != nullptr ? lines[i] : "";
    line.bg = bg;
    line.prefix = prefix;
    r->lines.push_back(std::move(line));
  }
  for (int i = 0; i < n; ++i) {
    qfree(lines[i]);
    lines[i] = nullptr;
  }
  if (lines_left(lines, n, budget + 1))
    for (int i = n; i <= budget; ++i) {
      qfree(lines[i]);
      lines[i] = nullptr;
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
