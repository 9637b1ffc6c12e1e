/*
 * Reads one line of any length with getline and strips its line end.
 */
#include "ui/whole_lines.hpp"

#include <cstdlib>

namespace ui {

bool read_whole_line(FILE *f, qstring *line) {
  char *buf = nullptr;
  size_t capacity = 0;
  ssize_t n = getline(&buf, &capacity, f);
  if (n >= 0) line->assign(buf, size_t(n));
  // getline may have allocated the buffer even when it fails, so it is freed first.
  free(buf);
  if (n < 0) return false;
  if (!line->empty() && line->back() == '\n') line->pop_back();
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace ui
