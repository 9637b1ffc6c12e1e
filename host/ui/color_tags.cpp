// Colour tags in text lines: removal, visible lengths and columns, readable rendering.
#include "ui/color_tags.hpp"

#include <cstring>

namespace {

// Length in bytes of the tag starting at p (0 when p is visible text).
size_t tag_length(const char *p) {
  // COLOR_ESC is not a tag and gives 0; callers step over it themselves. A tag cut off by the end
  // of the line counts only the bytes present, so adding the result never passes the terminator.
  switch (*p) {
    case COLOR_ON:
      if (p[1] == '\0') return 1;
      if (uchar(p[1]) == COLOR_ADDR) {
        size_t n = 2;
        while (n < 2 + COLOR_ADDR_SIZE && p[n] != '\0') ++n;
        return n;
      }
      return 2;
    case COLOR_OFF:
      return p[1] == '\0' ? 1 : 2;
    case COLOR_INV:
      return 1;
    default:
      return 0;
  }
}

// Visible text walks: an escape shows the character after it.
template <class F>
void walk_visible(const char *line, F visible) {
  // The callback gets a pointer to the visible byte and ends the walk by returning false. An
  // escape at the very end has nothing to protect and is shown itself.
  for (const char *p = line; *p != '\0';) {
    size_t t = tag_length(p);
    if (t != 0) {
      p += t;
      continue;
    }
    if (*p == COLOR_ESC && p[1] != '\0') ++p;
    if (!visible(p)) return;
    ++p;
  }
}

}  // namespace

qstring tag_remove(const char *line) {
  qstring out;
  if (line == nullptr) return out;
  walk_visible(line, [&](const char *p) {
    out += *p;
    return true;
  });
  return out;
}

// Returns the length that ended up in buf, which is smaller than the full text when it was cut; -1
// means there was no buffer.
ssize_t tag_remove(const char *line, char *buf, size_t bufsize) {
  if (buf == nullptr || bufsize == 0) return -1;
  qstring text = tag_remove(line);
  qstrncpy(buf, text.c_str(), bufsize);
  return ssize_t(strlen(buf));
}

ssize_t tag_strlen(const char *line) {
  ssize_t n = 0;
  if (line != nullptr) walk_visible(line, [&](const char *) { return ++n, true; });
  return n;
}

// Tags are skipped before the count is compared, so the result points at visible text or the end,
// never at a tag. With a two-byte colour tag, "ab" and its closing tag, cnt 1 gives offset 3, the
// 'b', and cnt 2 gives offset 6, the end. An escaped character is addressed by its escape byte.
const char *tag_advance(const char *line, int cnt) {
  if (line == nullptr) return nullptr;
  const char *p = line;
  for (int seen = 0; *p != '\0';) {
    size_t t = tag_length(p);
    if (t != 0) {
      p += t;
      continue;
    }
    if (seen == cnt) return p;
    if (*p == COLOR_ESC && p[1] != '\0') ++p;
    ++p;
    ++seen;
  }
  return p;
}

size_t tag_column_offset(const char *line, int x) {
  if (line == nullptr) return 0;
  return size_t(tag_advance(line, x) - line);
}

// The text goes in as it is, so tags it already contains stay active.
qstring colored(color_t color, const char *text) {
  qstring s;
  s += COLOR_ON;
  s += char(color);
  s += text != nullptr ? text : "";
  s += COLOR_OFF;
  s += char(color);
  return s;
}

namespace ui {

const char *color_name(color_t c) {
  static const char *const names[] = {
      nullptr,  "def",   "cmt",   "rcmt", "acmt", "insn", "dname", "name",  "demname", "sym",
      "chr",    "str",   "num",   "void", "cref", "dref", "creft", "dreft", "err",     "pfx",
      "binpfx", "extra", "altop", "hid",  "lib",  "loc",  "cod",   "dir",   "macro",   "dstr",
      "dchr",   "dnum",  "kw",    "reg",  "imp",  "seg",  "unk",   "cname", "uname",   "coll"};
  // Null comes back both for code 0 and for codes beyond the table.
  return c < sizeof(names) / sizeof(names[0]) ? names[c] : nullptr;
}

qstring render_tags(const char *line) {
  qstring out;
  if (line == nullptr) return out;
  for (const char *p = line; *p != '\0';) {
    size_t t = tag_length(p);
    // Has to be tested before the plain colour case: an anchor cut off right after its code is
    // also two bytes long and would otherwise open a brace.
    if (*p == COLOR_ON && t >= 2 && uchar(p[1]) == COLOR_ADDR) {
      p += t;  // anchors are invisible
    } else if (*p == COLOR_ON && t == 2) {
      const char *name = color_name(uchar(p[1]));
      out += '{';
      // A colour without a name shows its code, so 0x30 opens as "{c30:".
      out += name != nullptr ? qstring(name) : qformat("c%02X", uchar(p[1]));
      out += ':';
      p += 2;
    } else if (*p == COLOR_OFF && t == 2) {
      out += '}';
      p += 2;
    } else if (t != 0) {
      // Inverse marks and tags cut off by the line end leave no trace.
      p += t;
    } else {
      if (*p == COLOR_ESC && p[1] != '\0') ++p;
      out += *p++;
    }
  }
  return out;
}

}  // namespace ui
