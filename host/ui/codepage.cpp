/*
 * Turns a zero-terminated text into UTF-8 for display. The whole text is first tested as UTF-8 and
 * returned unchanged if it passes; a single bad sequence makes every byte be read as Windows-1252
 * instead, so the two readings are never mixed.
 */
#include "ui/codepage.hpp"

namespace ui {
namespace {

// Length of the UTF-8 sequence at p, 0 when none starts there.
size_t utf8_sequence(const unsigned char *p) {
  int n = p[0] < 0x80             ? 1
          : (p[0] & 0xE0) == 0xC0 ? 2
          : (p[0] & 0xF0) == 0xE0 ? 3
          : (p[0] & 0xF8) == 0xF0 ? 4
                                  : 0;
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms of ASCII.
  if (n == 0 || (n == 2 && p[0] < 0xC2)) return 0;
  // The terminating zero is no continuation byte, so a sequence cut short fails here before
  // anything behind it is read.
  for (int i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return size_t(n);
}

bool is_utf8(const char *text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p != 0) {
    size_t n = utf8_sequence(p);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

// Windows-1252 0x80..0x9F; 0: unassigned (shown as U+FFFD).
const char16_t cp1252_high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes suffice because the caller passes nothing above 0xFFFD: 0x2026 becomes E2 80 A6.
void append_utf8(qstring *out, char32_t c) {
  if (c < 0x80) {
    *out += char(c);
  } else if (c < 0x800) {
    *out += char(0xC0 | (c >> 6));
    *out += char(0x80 | (c & 0x3F));
  } else {
    *out += char(0xE0 | (c >> 12));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

qstring display_text(const char *text) {
  if (text == nullptr) return qstring();
  if (is_utf8(text)) return text;
  qstring out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
    char32_t c = *p;
    if (c >= 0x80 && c < 0xA0) c = cp1252_high[c - 0x80] != 0 ? cp1252_high[c - 0x80] : 0xFFFD;
    append_utf8(&out, c);
  }
  return out;
}

}  // namespace ui
