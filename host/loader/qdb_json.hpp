// Reading the JSON of database files with the place of every value known, so that a bad
// value is reported by its path ("structures[2].members[0].offset").
#pragma once
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "loader/qdb_tree.hpp"
#include "pro.hpp"

namespace qdb {

// The library's own documents, for writing database files.
using json = nlohmann::ordered_json;

// What makes a load fail: the path of the bad value and what is wrong with it.
struct load_error {
  std::string path;
  std::string what;
};

// Parses a document (see tree::parse for its errors).
tree parse_document(std::istream &in);

// A value of a parsed document, which knows where it lies for messages.
class jnode {
 public:
  jnode(const tree &t, tree::index i) : t_(&t), i_(i) {}

  std::string path() const { return t_->path(i_); }
  [[noreturn]] void fail(const std::string &what) const;

  bool is_object() const { return node().type == tree::kind::object; }
  bool is_array() const { return node().type == tree::kind::array; }
  bool is_string() const { return node().type == tree::kind::string; }

  // An object whose keys are all among `allowed`.
  void expect_object(std::initializer_list<const char *> allowed) const;
  jnode at(const char *key) const;                   // required field
  std::optional<jnode> find(const char *key) const;  // optional field (null counts as absent)
  size_t size() const;                               // of an array
  jnode item(size_t i) const;
  void expect_array() const;
  // Members of an object, in the file's order: the key (a string value lying where its value
  // does) and the value.
  size_t members() const { return node().count; }
  jnode member_key(size_t m) const { return jnode(*t_, t_->child(i_, uint32_t(2 * m))); }
  jnode member_value(size_t m) const { return jnode(*t_, t_->child(i_, uint32_t(2 * m + 1))); }

  ea_t ea() const;     // a number or a "0x..." string
  uint32 u32() const;  // the same, for other 32-bit values
  int64 integer() const;
  bool boolean() const;
  std::string str() const;
  std::string_view str_view() const;  // the same, without a copy
  std::string text() const;           // a string, or an array of lines joined with line ends
  // The characters of a string or key as they are, NULs included.
  std::string_view raw_string() const { return t_->string(i_); }

 private:
  const tree::node &node() const { return t_->at(i_); }
  bool is_null() const { return node().type == tree::kind::null; }
  bool is_integer() const {
    return node().type == tree::kind::integer || node().type == tree::kind::unsigned_number;
  }

  const tree *t_;
  tree::index i_;
};

// Text of a file for a message: valid UTF-8 as it is, control characters and bytes that are no
// UTF-8 as \xNN, and cut after `limit` bytes of the file with "...".
std::string printable(const std::string &text, size_t limit = 64);
// The reason of the library's parse error, without its prefixes and with the text it last read
// made printable: "syntax error while parsing value - invalid literal; last read: 'N'".
std::string parse_error_reason(const std::string &what);

// Optional helpers with a default.
ea_t ea_or(const jnode &obj, const char *key, ea_t dflt);
std::string str_or(const jnode &obj, const char *key, const std::string &dflt);
bool bool_or(const jnode &obj, const char *key, bool dflt);

// Byte strings: hex text ("55 8B EC", spaces and line breaks allowed), or an array of such
// strings.
std::vector<uchar> hex_bytes(const jnode &n);
std::string to_hex(const uchar *p, size_t n);
// "0x%X" of an address, as database files write them.
std::string addr(ea_t ea);

}  // namespace qdb
