/*
 * Cuts a typed line into words by moving one pointer along NUL-terminated text.
 * split_typed_words() passes an opening quote to read_quoted_string(), which leaves each backslash
 * to read_escape(); the new position comes back through the pointer, and the first error ends the
 * scan. parse_typed_number() works separately, on one complete word.
 */
#include "ui/typed_words.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace ui {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(tolower(uchar(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The character an escape stands for; *pp is on the character after the backslash and is
// left on the escape's last character.
bool read_escape(const char **pp, char *out, qstring *error) {
  const char *p = *pp;
  switch (*p) {
    case 'n':
      *out = '\n';
      break;
    case 't':
      *out = '\t';
      break;
    case 'r':
      *out = '\r';
      break;
    case '"':
      *out = '"';
      break;
    case '\\':
      *out = '\\';
      break;
    case 'x': {
      int hi = hex_digit(p[1]);
      // The second digit is looked at only after a valid first one, so a line ending in \x is not
      // read past its NUL. For \x41, hi is 4 and lo is 1, giving 65.
      int lo = hi < 0 ? -1 : hex_digit(p[2]);
      if (lo < 0) {
        *error = "\\x in a string takes two hexadecimal digits";
        return false;
      }
      if (hi == 0 && lo == 0) {
        *error = "a string cannot hold a NUL byte";
        return false;
      }
      *out = char(hi * 16 + lo);
      p += 2;
      break;
    }
    default:
      *error = "unknown escape in string";
      return false;
  }
  *pp = p;
  return true;
}

}  // namespace

bool read_quoted_string(const char **pp, qstring *out, qstring *error) {
  out->clear();
  for (const char *p = *pp + 1;; ++p) {
    if (*p == '\0' || *p == '\n' || *p == '\r') {
      *error = "unterminated string";
      return false;
    }
    if (*p == '"') {
      *pp = p + 1;
      return true;
    }
    char c = *p;
    if (c == '\\') {
      ++p;
      // A backslash at the very end of the line fails in here as an unknown escape, so the loop
      // does not step over the NUL.
      if (!read_escape(&p, &c, error)) return false;
    }
    *out += c;
  }
}

bool split_typed_words(const char *line, bool comments, qvector<typed_word_t> *words,
                       const char **end, qstring *error) {
  words->clear();
  const char *p = line;
  *end = line;
  for (;;) {
    while (blank(*p)) ++p;
    // '#' counts only where a word would start: a#b stays one word, while a #b leaves just a.
    if (*p == '\0' || (comments && *p == '#')) return true;
    typed_word_t w;
    if (*p == '"') {
      w.quoted = true;
      if (!read_quoted_string(&p, &w.text, error)) return false;
    } else {
      const char *start = p;
      while (*p != '\0' && !blank(*p) && *p != '"') ++p;
      w.text.assign(start, p - start);
    }
    words->push_back(std::move(w));
    *end = p;
  }
}

bool parse_typed_number(const char *text, bool *negative, uint64_t *magnitude, bool *too_big) {
  const char *s = text;
  *negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  int base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  // strtoull would take blanks and a second sign here.
  if (base == 16 ? !isxdigit(uchar(*s)) : !isdigit(uchar(*s))) return false;
  char *end = nullptr;
  // strtoull does not reset errno, so an old ERANGE has to be cleared first. Overflow still
  // returns true: 18446744073709551616 sets *too_big and stores the largest 64-bit value.
  errno = 0;
  unsigned long long v = strtoull(s, &end, base);
  if (*end != '\0') return false;
  *too_big = errno == ERANGE;
  *magnitude = v;
  return true;
}

}  // namespace ui
