// Path-aware access to the JSON of database files.
#include "loader/qdb_json.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "loader/size_budget.hpp"

namespace qdb {

namespace {

// A kept entry is marked by this prefix, which no JSON value starts with.
constexpr char DEFERRED_MARK = '\x01';

bool deferred_list(const std::string &key) {
  static const char *const lists[] = {"items",    "functions", "structures", "xrefs",
                                      "comments", "types",     "netnodes",   "names"};
  for (const char *l : lists)
    if (key == l) return true;
  return false;
}

bool is_deferred(const json &v) {
  return v.is_string() && !v.get_ref<const std::string &>().empty() &&
         v.get_ref<const std::string &>()[0] == DEFERRED_MARK;
}

}  // namespace

// Builds the document like the library's own tree builder, except that a finished entry
// of a deferred list is turned into its text at once (in constant time: it is the list's
// last element).
class compact_builder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit compact_builder(json *root) : root_(root) {}

  bool null() { return put(json()); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(number_integer_t v) { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(json(v)); }
  bool number_float(number_float_t v, const string_t &) { return put(json(v)); }
  bool string(string_t &v) { return put(json(v)); }
  bool binary(binary_t &v) { return put(json::binary(v)); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  // Whether the parse stopped at an object or array nested too deeply.
  bool too_deep() const { return too_deep_; }
  bool key(string_t &k) {
    if (stack_.size() == 1) section_ = k;
    key_ = k;
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // The error goes on as the library's parse_error, which knows its byte position. The
  // library reports a number too large for any numeric type (1E999) as out_of_range instead:
  // that is bad text as well, so it goes on as a parse error at the same place, without the
  // library's prefix, and the caller names the line and column as for any other bad JSON.
  [[noreturn]] bool parse_error(std::size_t position, const std::string &,
                                const nlohmann::detail::exception &e) {
    if (const auto *pe = dynamic_cast<const json::parse_error *>(&e)) throw *pe;
    std::string what = e.what();
    size_t prefix = what.find("] ");
    if (prefix != std::string::npos) what.erase(0, prefix + 2);
    throw json::parse_error::create(e.id, position, what, static_cast<const json *>(nullptr));
  }

 private:
  json *place(json v) {
    if (stack_.empty()) {
      *root_ = std::move(v);
      return root_;
    }
    json &parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    json &slot = parent[key_];
    slot = std::move(v);
    return &slot;
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  // Deeper nesting than any database needs is refused before it is built: turning an entry
  // into text, and the tree's own copies, recurse once per level.
  bool open(json v) {
    if (stack_.size() >= budget::JSON_DEPTH) {
      too_deep_ = true;
      return false;
    }
    stack_.push_back(place(std::move(v)));
    return true;
  }
  bool close() {
    json *done = stack_.back();
    stack_.pop_back();
    if (stack_.size() == 2 && deferred_list(section_) && stack_.back()->is_array())
      *done = json(DEFERRED_MARK + done->dump());
    return true;
  }

  json *root_;
  std::vector<json *> stack_;
  bool too_deep_ = false;
  std::string key_;
  std::string section_;
};

json parse_document(std::istream &in) {
  json doc;
  compact_builder builder(&doc);
  if (!json::sax_parse(in, &builder) && builder.too_deep()) {
    // The parse stopped right after the bracket or brace that went too deep.
    std::streamoff consumed = in.tellg();
    throw json::parse_error::create(101, consumed > 0 ? size_t(consumed) : 0,
                                    "arrays and objects nested deeper than " +
                                        std::to_string(budget::JSON_DEPTH) + " levels",
                                    static_cast<const json *>(nullptr));
  }
  return doc;
}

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

void jnode::fail(const std::string &what) const { throw load_error{path_, what}; }

void jnode::expect_object(std::initializer_list<const char *> allowed) const {
  if (!v_->is_object()) fail("expected an object");
  for (auto it = v_->begin(); it != v_->end(); ++it) {
    bool known =
        std::any_of(allowed.begin(), allowed.end(), [&](const char *k) { return it.key() == k; });
    if (!known)
      throw load_error{path_.empty() ? it.key() : path_ + "." + it.key(), "unknown field"};
  }
}

jnode jnode::at(const char *key) const {
  std::optional<jnode> n = find(key);
  if (!n) throw load_error{path_.empty() ? key : path_ + "." + key, "missing"};
  return *n;
}

std::optional<jnode> jnode::find(const char *key) const {
  if (!v_->is_object()) fail("expected an object");
  auto it = v_->find(key);
  if (it == v_->end() || it->is_null()) return std::nullopt;
  return jnode(*it, path_.empty() ? key : path_ + "." + key, owner_);
}

void jnode::expect_array() const {
  if (!v_->is_array()) fail("expected an array");
}

size_t jnode::size() const {
  expect_array();
  return v_->size();
}

jnode jnode::item(size_t i) const {
  const json &v = (*v_)[i];
  std::string path = path_ + "[" + std::to_string(i) + "]";
  if (!is_deferred(v)) return jnode(v, std::move(path), owner_);
  auto parsed =
      std::make_shared<const json>(json::parse(v.get_ref<const std::string &>().substr(1)));
  return jnode(*parsed, std::move(path), parsed);
}

uint32 jnode::u32() const {
  if (v_->is_number_unsigned()) {
    uint64 x = v_->get<uint64>();
    if (x > 0xFFFFFFFFull) fail("value does not fit in 32 bits");
    return uint32(x);
  }
  if (v_->is_number_integer()) {
    int64 x = v_->get<int64>();
    if (x < -0x80000000ll || x > 0xFFFFFFFFll) fail("value does not fit in 32 bits");
    return uint32(x);
  }
  if (v_->is_string()) {
    const std::string &s = v_->get_ref<const std::string &>();
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char *digits = s.c_str() + (hex ? 2 : 0);
    size_t n = s.size() - (hex ? 2 : 0);  // a NUL inside is no digit
    bool ok = n > 0 && n <= (hex ? 8u : 10u);
    for (size_t i = 0; ok && i < n; ++i)
      ok = hex ? std::isxdigit(static_cast<unsigned char>(digits[i])) != 0
               : std::isdigit(static_cast<unsigned char>(digits[i])) != 0;
    if (ok) {
      uint64 x = std::strtoull(digits, nullptr, hex ? 16 : 10);
      if (x <= 0xFFFFFFFFull) return uint32(x);
    }
  }
  fail("expected a 32-bit number (a number or a \"0x...\" string)");
}

// Addresses, offsets and ids are never negative: -1 would be read as 0xFFFFFFFF, the end of
// the address space.
ea_t jnode::ea() const {
  if (v_->is_number_integer() && !v_->is_number_unsigned() && v_->get<int64>() < 0)
    fail("expected an address (0 to 0xFFFFFFFF), not a negative number");
  return u32();
}

int64 jnode::integer() const {
  if (!v_->is_number_integer()) fail("expected an integer");
  return v_->get<int64>();
}

bool jnode::boolean() const {
  if (!v_->is_boolean()) fail("expected true or false");
  return v_->get<bool>();
}

// Names, comments and declarations are C strings in the database: a NUL would cut them.
std::string jnode::str() const {
  if (!v_->is_string()) fail("expected a string");
  const std::string &s = v_->get_ref<const std::string &>();
  if (s.find('\0') != std::string::npos) fail("a NUL character (\\u0000) inside the text");
  return s;
}

std::string jnode::text() const {
  if (v_->is_string()) return v_->get<std::string>();
  if (!v_->is_array()) fail("expected a string or an array of lines");
  std::string out;
  for (size_t i = 0; i < v_->size(); ++i) out += item(i).str() + "\n";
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
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_hex(const jnode &n, std::vector<uchar> *out) {
  std::string s = n.str();
  int high = -1;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int v = hex_value(c);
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
  if (n.value().is_array()) {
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
