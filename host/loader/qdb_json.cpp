// Path-aware access to the JSON of database files.
#include "loader/qdb_json.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "loader/size_budget.hpp"

namespace qdb {

tree parse_document(std::istream &in) { return tree::parse(in); }

namespace {
// The value of a hex digit, or -1.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

namespace {

// Length of the UTF-8 sequence at p (of at most n bytes), or 0 when none starts there.
size_t utf8_length(const unsigned char *p, size_t n) {
  unsigned char c = p[0];
  size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (c >= 0xF5 || len == 0 || len > n) return 0;
  for (size_t i = 1; i < len; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and values above U+10FFFF are no UTF-8.
  if (c == 0xE0 && p[1] < 0xA0) return 0;
  if (c == 0xED && p[1] >= 0xA0) return 0;
  if (c == 0xF0 && p[1] < 0x90) return 0;
  if (c == 0xF4 && p[1] >= 0x90) return 0;
  return len;
}

}  // namespace

std::string printable(const std::string &text, size_t limit) {
  std::string out;
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  size_t i = 0;
  while (i < text.size() && i < limit) {
    unsigned char c = p[i];
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
    } else if (size_t len = c >= 0x80 ? utf8_length(p + i, text.size() - i) : 0; len != 0) {
      out.append(text, i, len);
      i += len;
    } else {
      out += qformat("\\x%02X", unsigned(c));
      ++i;
    }
  }
  if (i < text.size()) out += "...";
  return out;
}

std::string parse_error_reason(const std::string &what) {
  // "[json.exception.parse_error.101] parse error at line 1, column 2: REASON; last read: 'X'"
  std::string reason = what;
  size_t start = reason.find("parse error");
  if (start != std::string::npos) {
    size_t colon = reason.find(": ", start);
    reason.erase(0, colon == std::string::npos ? start : colon + 2);
  }
  const std::string last_read = "; last read: '";
  size_t at = reason.find(last_read);
  if (at == std::string::npos) return printable(reason, reason.size());
  std::string token = reason.substr(at + last_read.size());
  if (!token.empty() && token.back() == '\'') token.pop_back();
  return printable(reason.substr(0, at), at) + last_read + printable(token) + "'";
}

void jnode::fail(const std::string &what) const { throw load_error{path(), what}; }

namespace {
// Whether a key of the file is `name`. Keys are short and mostly differ in their first
// characters: comparing them in place beats measuring `name` first.
bool same_key(std::string_view key, const char *name) {
  for (char c : key) {
    if (*name == '\0' || *name != c) return false;
    ++name;
  }
  return *name == '\0';
}

// The path of a field of the object at `object` ("" at the top).
std::string field_path(const std::string &object, const char *key) {
  return object.empty() ? key : object + "." + key;
}
}  // namespace

void jnode::expect_object(std::initializer_list<const char *> allowed) const {
  if (!is_object()) fail("expected an object");
  for (size_t m = 0; m < members(); ++m) {
    std::string_view key = member_key(m).raw_string();
    bool known = std::any_of(allowed.begin(), allowed.end(),
                             [&](const char *k) { return same_key(key, k); });
    if (!known) throw load_error{member_key(m).path(), "unknown field"};
  }
}

jnode jnode::at(const char *key) const {
  std::optional<jnode> n = find(key);
  if (!n) throw load_error{field_path(path(), key), "missing"};
  return *n;
}

std::optional<jnode> jnode::find(const char *key) const {
  if (!is_object()) fail("expected an object");
  for (size_t m = 0; m < members(); ++m) {
    if (!same_key(member_key(m).raw_string(), key)) continue;
    jnode v = member_value(m);
    if (v.is_null()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

void jnode::expect_array() const {
  if (!is_array()) fail("expected an array");
}

size_t jnode::size() const {
  expect_array();
  return node().count;
}

jnode jnode::item(size_t i) const { return jnode(*t_, t_->child(i_, uint32_t(i))); }

uint32 jnode::u32() const {
  const tree::node &n = node();
  if (n.type == tree::kind::unsigned_number) {
    uint64 x = n.unsigned_number;
    if (x > 0xFFFFFFFFull) fail("value does not fit in 32 bits");
    return uint32(x);
  }
  if (n.type == tree::kind::integer) {
    int64 x = n.integer;
    if (x < -0x80000000ll || x > 0xFFFFFFFFll) fail("value does not fit in 32 bits");
    return uint32(x);
  }
  if (n.type == tree::kind::string) {
    std::string_view s = raw_string();
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    std::string_view digits = s.substr(hex ? 2 : 0);  // a NUL inside is no digit
    bool ok = !digits.empty() && digits.size() <= (hex ? 8u : 10u);
    uint64 x = 0;
    for (size_t i = 0; ok && i < digits.size(); ++i) {
      auto c = static_cast<unsigned char>(digits[i]);
      int v = hex_digit_value(char(c));
      ok = v >= 0 && v < (hex ? 16 : 10);
      x = x * (hex ? 16 : 10) + uint64(v);
    }
    if (ok && x <= 0xFFFFFFFFull) return uint32(x);
  }
  fail("expected a 32-bit number (a number or a \"0x...\" string)");
}

// Addresses, offsets and ids are never negative: -1 would be read as 0xFFFFFFFF, the end of
// the address space.
ea_t jnode::ea() const {
  if (node().type == tree::kind::integer && node().integer < 0)
    fail("expected an address (0 to 0xFFFFFFFF), not a negative number");
  return u32();
}

int64 jnode::integer() const {
  if (!is_integer()) fail("expected an integer");
  const tree::node &n = node();
  return n.type == tree::kind::integer ? n.integer : int64(n.unsigned_number);
}

bool jnode::boolean() const {
  if (node().type != tree::kind::boolean) fail("expected true or false");
  return node().truth;
}

// Names, comments and declarations are C strings in the database: a NUL would cut them.
std::string jnode::str() const { return std::string(str_view()); }

std::string_view jnode::str_view() const {
  if (!is_string()) fail("expected a string");
  std::string_view s = raw_string();
  if (s.find('\0') != std::string_view::npos) fail("a NUL character (\\u0000) inside the text");
  return s;
}

std::string jnode::text() const {
  if (is_string()) return std::string(raw_string());
  if (!is_array()) fail("expected a string or an array of lines");
  std::string out;
  for (size_t i = 0; i < node().count; ++i) {
    jnode line = item(i);
    if (!line.is_string()) line.fail("expected a string");
    std::string_view s = line.raw_string();
    if (s.find('\0') != std::string_view::npos)
      line.fail("a NUL character (\\u0000) inside the text");
    out += s;
    out += '\n';
  }
  return out;
}

ea_t ea_or(const jnode &obj, const char *key, ea_t dflt) {
  auto n = obj.find(key);
  return n ? n->ea() : dflt;
}

std::string str_or(const jnode &obj, const char *key, const std::string &dflt) {
  auto n = obj.find(key);
  return n ? n->str() : dflt;
}

bool bool_or(const jnode &obj, const char *key, bool dflt) {
  auto n = obj.find(key);
  return n ? n->boolean() : dflt;
}

namespace {
// White space as the C locale's isspace has it, which this program never changes.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void append_hex(const jnode &n, std::vector<uchar> *out) {
  std::string_view s = n.str_view();
  int high = -1;
  for (char c : s) {
    if (is_space(c)) continue;
    int v = hex_digit_value(c);
    if (v < 0) n.fail(std::string("not a hex digit: '") + c + "'");
    if (high < 0) {
      high = v;
    } else {
      out->push_back(uchar(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) n.fail("odd number of hex digits");
}
}  // namespace

std::vector<uchar> hex_bytes(const jnode &n) {
  std::vector<uchar> out;
  if (n.is_array()) {
    for (size_t i = 0; i < n.size(); ++i) append_hex(n.item(i), &out);
  } else {
    append_hex(n, &out);
  }
  return out;
}

std::string to_hex(const uchar *p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::string addr(ea_t ea) { return qformat("0x%X", unsigned(ea)); }

}  // namespace qdb
