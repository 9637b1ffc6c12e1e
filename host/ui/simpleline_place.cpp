// Places of line-based viewers: line n of the strvec_t that is the viewer's user data.
#include <new>

#include "kernwin.hpp"

namespace {

const strvec_t *lines_of(void *ud) { return static_cast<const strvec_t *>(ud); }
// Null user data counts as an empty list, so the callers need no check of their own.
uint32 line_count(void *ud) { return ud != nullptr ? uint32(lines_of(ud)->size()) : 0; }

}  // namespace

void simpleline_place_t::print(void *, char *buf, size_t bufsize) const {
  qsnprintf(buf, bufsize, "%u", n);
}

uval_t simpleline_place_t::touval(void *) const { return n; }

place_t *simpleline_place_t::clone() const {
  // The copy lives in qalloc memory and must be released with qfree, not delete.
  void *memory = qalloc(sizeof(simpleline_place_t));
  if (memory == nullptr) nomem("simpleline_place_t");
  return new (memory) simpleline_place_t(*this);
}

void simpleline_place_t::copyfrom(const place_t *from) {
  const simpleline_place_t *s = static_cast<const simpleline_place_t *>(from);
  n = s->n;
  lnnum = s->lnnum;
}

// The result is one static object that the next call overwrites; clone it to keep it.
place_t *simpleline_place_t::makeplace(void *, uval_t x, short ln) const {
  static simpleline_place_t p;
  p.n = x;
  p.lnnum = ln;
  return &p;
}

// lnnum takes no part, so places on the same line compare equal.
int simpleline_place_t::compare(const place_t *t2) const {
  uint32 m = static_cast<const simpleline_place_t *>(t2)->n;
  return n == m ? 0 : n > m ? 1 : -1;
}

void simpleline_place_t::adjust(void *ud) {
  uint32 count = line_count(ud);
  // With 10 lines, n = 12 becomes 9. An empty list gives 0, for which generate returns no lines.
  if (n >= count) n = count == 0 ? 0 : count - 1;
  lnnum = 0;
}

bool simpleline_place_t::prev(void *) {
  if (n == 0) return false;
  --n;
  return true;
}

bool simpleline_place_t::next(void *ud) {
  // Adding to n rather than subtracting from the count keeps an empty list from wrapping around.
  if (n + 1 >= line_count(ud)) return false;
  ++n;
  return true;
}

bool simpleline_place_t::beginning(void *) const { return n == 0; }

bool simpleline_place_t::ending(void *ud) const { return n + 1 >= line_count(ud); }

int simpleline_place_t::generate(void *ud, char *lines[], int maxsize, int *default_lnnum,
                                 color_t *prefix_color, bgcolor_t *bg_color) const {
  // On this return the output parameters are left unset.
  if (maxsize <= 0 || n >= line_count(ud)) return 0;
  const simpleline_t &line = (*lines_of(ud))[n];
  // The caller owns this copy.
  lines[0] = qstrdup(line.line.c_str());
  if (default_lnnum != nullptr) *default_lnnum = 0;
  if (prefix_color != nullptr) *prefix_color = line.color;
  if (bg_color != nullptr) *bg_color = line.bgcolor;
  return 1;
}
