// Reading the JSON of database files with the place of every value known, so that a bad
// value is reported by its path ("structures[2].members[0].offset").
#pragma once
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "pro.hpp"

namespace qdb {

// Documents keep the order of their keys, and an ordered object costs far less memory than
// a tree of keys, which matters for databases of a hundred thousand functions.
using json = nlohmann::ordered_json;

// What makes a load fail: the path of the bad value and what is wrong with it.
struct load_error {
  std::string path;
  std::string what;
};

// Parses a document. The entries of its large lists (functions, items, structures...) are
// kept as their compact text and parsed one at a time when read: a database of a hundred
// thousand functions then needs a fraction of the memory of the full tree.
json parse_document(std::istream &in);

class jnode {
 public:
  jnode(const json &value, std::string path) : v_(&value), path_(std::move(path)) {}

  const json &value() const { return *v_; }
  const std::string &path() const { return path_; }
  [[noreturn]] void fail(const std::string &what) const;

  // An object whose keys are all among `allowed`.
  void expect_object(std::initializer_list<const char *> allowed) const;
  jnode at(const char *key) const;                   // required field
  std::optional<jnode> find(const char *key) const;  // optional field (null counts as absent)
  size_t size() const;                               // of an array
  jnode item(size_t i) const;
  void expect_array() const;

  ea_t ea() const;     // a number or a "0x..." string
  uint32 u32() const;  // the same, for other 32-bit values
  int64 integer() const;
  bool boolean() const;
  std::string str() const;
  std::string text() const;  // a string, or an array of lines joined with line ends

 private:
  jnode(const json &value, std::string path, std::shared_ptr<const json> owner)
      : v_(&value), path_(std::move(path)), owner_(std::move(owner)) {}

  const json *v_;
  std::string path_;
  std::shared_ptr<const json> owner_;  // keeps an entry parsed from its text alive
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
