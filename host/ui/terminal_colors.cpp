#include "ui/terminal_colors.hpp"

#include <cstring>
#include <vector>

namespace ui {
namespace {

// The select-graphic-rendition parameters of a colour; nullptr for the terminal's own
// foreground.
const char *sgr_of(color_t c) {
  switch (c) {
    case COLOR_REGCMT:
    case COLOR_RPTCMT:
      return "94";
    case COLOR_AUTOCMT:
    case COLOR_HIDNAME:
    case COLOR_COLLAPSED:
      return "90";
    case COLOR_CHAR:
    case COLOR_STRING:
    case COLOR_NUMBER:
    case COLOR_DSTR:
    case COLOR_DCHAR:
    case COLOR_DNUM:
    case COLOR_CREF:
    case COLOR_DREF:
    case COLOR_CREFTAIL:
    case COLOR_DREFTAIL:
      return "32";
    case COLOR_ERROR:
      return "1;31";
    case COLOR_LIBNAME:
      return "36";
    case COLOR_MACRO:
      return "35";
    case COLOR_IMPNAME:
      return "95";
    case COLOR_KEYWORD:
    case COLOR_DNAME:
    case COLOR_CNAME:
    case COLOR_DEMNAME:
      return "34";
    case COLOR_SEGNAME:
    case COLOR_UNKNAME:
      return "33";
    default:
      return nullptr;
  }
}

qstring sequence(const char *sgr) {
  return qstring("\x1B[0") + (sgr ? ";" : "") + (sgr ? sgr : "") + "m";
}

}  // namespace

qstring terminal_colored(const char *line) {
  qstring out;
  if (line == nullptr) return out;
  // Tags nest: closing one gives back the colour of the one around it. A colour is sent only
  // when it changes.
  std::vector<const char *> open;
  const char *current = nullptr;
  auto show = [&](const char *sgr) {
    if (sgr == current || (sgr != nullptr && current != nullptr && strcmp(sgr, current) == 0))
      return;
    out += sequence(sgr);
    current = sgr;
  };
  for (const char *p = line; *p != '\0';) {
    if (*p == COLOR_ON && p[1] != '\0') {
      if (uchar(p[1]) == COLOR_ADDR) {
        p += 2;
        for (int i = 0; i < COLOR_ADDR_SIZE && *p != '\0'; ++i) ++p;
        continue;
      }
      open.push_back(sgr_of(uchar(p[1])));
      show(open.back());
      p += 2;
    } else if (*p == COLOR_OFF && p[1] != '\0') {
      if (!open.empty()) open.pop_back();
      show(open.empty() ? nullptr : open.back());
      p += 2;
    } else if (*p == COLOR_ON || *p == COLOR_OFF || *p == COLOR_INV) {
      ++p;
    } else {
      if (*p == COLOR_ESC && p[1] != '\0') ++p;
      // A control character of the text itself must not steer the terminal.
      uchar c = uchar(*p++);
      out += c < 0x20 || c == 0x7F ? '?' : char(c);
    }
  }
  show(nullptr);
  return out;
}

}  // namespace ui
