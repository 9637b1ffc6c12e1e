// The host's printf: the C conversions plus IDA's own, %a (an address in upper-case hex
// without leading zeros, padded as the width says) and %p (a 32-bit value as exactly eight
// upper-case hex digits; heap pointers are never printed, so output stays reproducible).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "pro.hpp"

namespace {

enum class length_mod { none, hh, h, l, ll, z, j, t, L };

// No field is padded wider, and no number written with more digits, than this: a larger width
// or precision (one that overflows an int included) is taken as this, so that a format
// cannot make the host allocate without bound. A string's precision only ever cuts the
// string, so it is kept as given.
constexpr int max_field = 4096;

struct conversion {
  std::string flags;
  int width = -1;
  int precision = -1;  // clamped to max_field except for %s
  length_mod length = length_mod::none;
  char conv = 0;
};

// Appends the text snprintf makes of one value under a C format piece.
template <class T>
void append_c(std::string *out, const std::string &piece, T value) {
  char small[128];
  int n = std::snprintf(small, sizeof(small), piece.c_str(), value);
  if (n < 0) return;
  if (size_t(n) < sizeof(small)) {
    out->append(small, size_t(n));
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), piece.c_str(), value);
  out->append(big.data(), size_t(n));
}

std::string c_piece(const conversion &c, const char *length, char conv) {
  std::string piece = "%" + c.flags;
  if (c.width >= 0) piece += std::to_string(std::min(c.width, max_field));
  if (c.precision >= 0) piece += "." + std::to_string(std::min(c.precision, max_field));
  return piece + length + conv;
}

// A decimal field of the format, saturating at INT_MAX.
int read_number(const char **p) {
  long long v = 0;
  for (; **p >= '0' && **p <= '9'; ++*p) v = std::min<long long>(v * 10 + (**p - '0'), INT_MAX);
  return int(v);
}

// At most `precision` characters of s (all of it when negative), padded to the width.
void append_string(std::string *out, const conversion &c, const char *s) {
  size_t n = c.precision < 0 ? std::strlen(s) : strnlen(s, size_t(c.precision));
  size_t width = size_t(std::clamp(c.width, 0, max_field));
  size_t pad = width > n ? width - n : 0;
  bool left = c.flags.find('-') != std::string::npos;
  if (!left) out->append(pad, ' ');
  out->append(s, n);
  if (left) out->append(pad, ' ');
}

// Reads flags, width, precision and length after a '%'; `p` ends on the conversion letter.
const char *parse_conversion(const char *p, va_list &va, conversion *c) {
  while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) c->flags += *p++;
  if (*p == '*') {
    long long w = va_arg(va, int);  // wide enough to negate INT_MIN
    if (w < 0) {
      c->flags += '-';
      w = -w;
    }
    c->width = int(std::min<long long>(w, INT_MAX));
    ++p;
  } else if (*p >= '0' && *p <= '9') {
    c->width = read_number(&p);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      int prec = va_arg(va, int);
      c->precision = prec < 0 ? -1 : prec;
      ++p;
    } else {
      c->precision = read_number(&p);
    }
  }
  if (p[0] == 'h' && p[1] == 'h') {
    c->length = length_mod::hh;
    p += 2;
  } else if (p[0] == 'l' && p[1] == 'l') {
    c->length = length_mod::ll;
    p += 2;
  } else if (*p == 'h') {
    c->length = length_mod::h;
    ++p;
  } else if (*p == 'l') {
    c->length = length_mod::l;
    ++p;
  } else if (*p == 'z') {
    c->length = length_mod::z;
    ++p;
  } else if (*p == 'j') {
    c->length = length_mod::j;
    ++p;
  } else if (*p == 't') {
    c->length = length_mod::t;
    ++p;
  } else if (*p == 'L') {
    c->length = length_mod::L;
    ++p;
  }
  c->conv = *p;
  return p;
}

void append_signed(std::string *out, const conversion &c, va_list &va) {
  switch (c.length) {
    case length_mod::l:
      append_c(out, c_piece(c, "l", 'd'), va_arg(va, long));
      break;
    case length_mod::ll:
    case length_mod::j:
      append_c(out, c_piece(c, "ll", 'd'), (long long)va_arg(va, long long));
      break;
    case length_mod::z:
    case length_mod::t:
      append_c(out, c_piece(c, "ll", 'd'), (long long)va_arg(va, ssize_t));
      break;
    case length_mod::hh:
      append_c(out, c_piece(c, "", 'd'),
               static_cast<int>(static_cast<signed char>(va_arg(va, int))));
      break;
    case length_mod::h:
      append_c(out, c_piece(c, "", 'd'), static_cast<int>(static_cast<short>(va_arg(va, int))));
      break;
    default:
      append_c(out, c_piece(c, "", 'd'), va_arg(va, int));
      break;
  }
}

void append_unsigned(std::string *out, const conversion &c, va_list &va) {
  switch (c.length) {
    case length_mod::l:
      append_c(out, c_piece(c, "l", c.conv), va_arg(va, unsigned long));
      break;
    case length_mod::ll:
    case length_mod::j:
      append_c(out, c_piece(c, "ll", c.conv), (unsigned long long)va_arg(va, unsigned long long));
      break;
    case length_mod::z:
    case length_mod::t:
      append_c(out, c_piece(c, "ll", c.conv), (unsigned long long)va_arg(va, size_t));
      break;
    case length_mod::hh:
      append_c(out, c_piece(c, "", c.conv), unsigned(uchar(va_arg(va, unsigned))));
      break;
    case length_mod::h:
      append_c(out, c_piece(c, "", c.conv), unsigned(ushort(va_arg(va, unsigned))));
      break;
    default:
      append_c(out, c_piece(c, "", c.conv), va_arg(va, unsigned));
      break;
  }
}

void append_fixed_hex(std::string *out, const conversion &c, uint32 value) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%08X", unsigned(value));
  conversion as_text;
  as_text.flags = c.flags.find('-') != std::string::npos ? "-" : "";
  as_text.width = c.width;
  append_string(out, as_text, digits);
}

void append_conversion(std::string *out, const conversion &c, va_list &va) {
  switch (c.conv) {
    case 'd':
    case 'i':
      append_signed(out, c, va);
      break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      append_unsigned(out, c, va);
      break;
    case 'a': {  // an address
      conversion addr = c;
      addr.length = length_mod::none;
      append_c(out, c_piece(addr, "", 'X'), unsigned(va_arg(va, unsigned)));
      break;
    }
    case 'p':
      append_fixed_hex(out, c, uint32(va_arg(va, unsigned)));
      break;
    case 'c':
      append_c(out, c_piece(c, "", 'c'), va_arg(va, int));
      break;
    case 's': {
      const char *s = va_arg(va, const char *);
      append_string(out, c, s != nullptr ? s : "(null)");
      break;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      if (c.length == length_mod::L)
        append_c(out, c_piece(c, "L", c.conv), va_arg(va, long double));
      else
        append_c(out, c_piece(c, "", c.conv), va_arg(va, double));
      break;
    case '%':
      out->push_back('%');
      break;
    case 'n':
      (void)va_arg(va, int *);
      break;  // never writes through the pointer
    default:  // unknown conversion: shown as written
      out->push_back('%');
      out->push_back(c.conv);
      break;
  }
}

}  // namespace

qstring qvformat(const char *format, va_list va) {
  std::string out;
  if (format == nullptr) return out;
  va_list args;
  va_copy(args, va);
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    conversion c;
    p = parse_conversion(p + 1, args, &c);
    if (c.conv == '\0') break;
    append_conversion(&out, c, args);
  }
  va_end(args);
  return out;
}

qstring qformat(const char *format, ...) {
  va_list va;
  va_start(va, format);
  qstring s = qvformat(format, va);
  va_end(va);
  return s;
}

int qvsnprintf(char *buf, size_t bufsize, const char *format, va_list va) {
  qstring s = qvformat(format, va);
  if (buf != nullptr && bufsize > 0) qstrncpy(buf, s.c_str(), bufsize);
  return int(s.size());
}

int qsnprintf(char *buf, size_t bufsize, const char *format, ...) {
  va_list va;
  va_start(va, format);
  int n = qvsnprintf(buf, bufsize, format, va);
  va_end(va);
  return n;
}
