// Builds the compact tree of a database file from parse events in document order: the JSON
// library's (whose interface it has) or those of a walk over another parser's document.
#pragma once
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "loader/qdb_tree.hpp"

namespace qdb {

// Drops the members of an object whose key comes again later.
class repeated_keys {
 public:
  // Of the `members` key/value pairs at `kids` (their text in `buffer`), keeps each key's
  // first place with its last value; the number of pairs kept.
  size_t keep_last(tree::node *kids, size_t members, const std::string &buffer);

 private:
  std::unordered_map<std::string_view, size_t> place_;  // keys of a large object, by place
};

// Gathers the children of each open array or object at its depth; when it closes they move
// into the tree's array side by side, after the children of all its descendants. Each event
// returns false when the builder refuses the document (too deep, too large).
class tree_builder {
 public:
  using library_json = nlohmann::json;
  using number_integer_t = library_json::number_integer_t;
  using number_unsigned_t = library_json::number_unsigned_t;
  using number_float_t = library_json::number_float_t;
  using string_t = library_json::string_t;
  using binary_t = library_json::binary_t;
  using node = tree::node;
  using kind = tree::kind;

  // Indexes and lengths are 32-bit.
  static constexpr size_t MOST_NODES = std::numeric_limits<tree::index>::max() - 1;

  // Into `t`, with room made for what a file of `file_bytes` usually holds.
  tree_builder(tree *t, size_t file_bytes);

  bool null() { return put(node()); }
  bool boolean(bool v);
  bool number_integer(number_integer_t v);
  bool number_unsigned(number_unsigned_t v);
  bool number_float(number_float_t v, const string_t &) { return number_float(v); }
  bool number_float(number_float_t v);
  bool string(string_t &v) { return put_text(v); }
  bool string(std::string_view v) { return put_text(v); }
  bool key(string_t &k) { return put_text(k); }
  bool key(std::string_view k) { return put_text(k); }
  // The library calls this for binary formats only, never for JSON text.
  bool binary(binary_t &) { return true; }
  bool start_object(std::size_t = 0) { return open(kind::object); }
  bool start_array(std::size_t = 0) { return open(kind::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // The error goes on as the library's parse_error, which knows its byte position. The
  // library reports a number too large for any numeric type (1E999) as out_of_range instead:
  // that is bad text as well, so it goes on as a parse error at the same place, without the
  // library's prefix, and the caller names the line and column as for any other bad JSON.
  [[noreturn]] bool parse_error(std::size_t position, const std::string &,
                                const nlohmann::detail::exception &e);

  // Why the builder refused the document, if it did.
  bool too_deep() const { return too_deep_; }
  bool too_large() const { return too_large_; }

  // The document is complete: its value becomes the tree's root.
  void finish();

 private:
  struct open_container {
    kind type;
    tree::index low;
  };

  bool put(const node &n) {
    levels_[open_.size()].push_back(n);
    return true;
  }
  bool put_text(std::string_view s);
  bool open(kind type);
  bool close();

  tree *t_;
  std::vector<std::vector<node>> levels_;  // [d]: children of the container open at depth d
  std::vector<open_container> open_;
  repeated_keys repeated_;
  bool too_deep_ = false;
  bool too_large_ = false;
};

}  // namespace qdb
