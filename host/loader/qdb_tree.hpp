// The parsed text of a database file, held compactly and read once: every value is one
// 16-byte node of one array, the children of an array or object side by side (an object's as
// key, value, key, value...), and the characters of every string and key in one buffer. The
// reader walks the nodes where they lie; a database of a hundred thousand functions needs no
// allocation per value and no second parse of any entry.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace qdb {

class tree {
 public:
  using index = uint32_t;
  enum class kind : uint8_t {
    null,
    boolean,
    integer,
    unsigned_number,
    floating,
    string,
    array,
    object
  };

  struct node {
    kind type = kind::null;
    bool truth = false;  // of a boolean
    uint32_t count = 0;  // characters of a string, elements of an array, members of an object
    union {
      int64_t integer;
      uint64_t unsigned_number;
      double floating;
      uint64_t text;  // a string's first character in the buffer
      struct {
        index first;  // the first child
        // The other end of the whole subtree: its first node when the children come last
        // in it, one past its last node when they come first (see children_first_).
        index span;
      } kids;
    };
    node() : integer(0) {}
  };

  // Reads one JSON document. Bad JSON throws the library's parse_error, which knows the byte
  // it stopped at; arrays and objects nested deeper than the size budget allows are bad JSON
  // at the bracket or brace that goes too deep.
  static tree parse(std::istream &in);

  index root() const { return root_; }
  const node &at(index i) const { return nodes_[i]; }
  std::string_view string(index i) const {
    const node &n = nodes_[i];
    return std::string_view(text_.data() + n.text, n.count);
  }
  // Children of an array or object: an object has two for each member.
  uint32_t children(index i) const {
    const node &n = nodes_[i];
    return n.type == kind::object ? 2 * n.count : n.count;
  }
  index child(index i, uint32_t k) const { return nodes_[i].kids.first + k; }

  // Where a value lies, as the keys and positions that lead to it from the top
  // ("structures[2].members[0].offset"); a key lies where its value does.
  std::string path(index i) const;

 private:
  friend class tree_builder;
  friend class tree_copier;
  // Whether node `i` lies in the subtree of container `c` (below it, not `c` itself).
  bool in_subtree(index c, index i) const {
    const node &n = nodes_[c];
    return children_first_ ? i >= n.kids.first && i < n.kids.span
                           : i >= n.kids.span && i < n.kids.first + children(c);
  }

  std::vector<node> nodes_;
  bool children_first_ = false;  // how this tree lays out each container's subtree
  std::string text_;
  index root_ = 0;
};

}  // namespace qdb
