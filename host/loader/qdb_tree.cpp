// Parsing a database file into its compact tree. simdjson reads a well-formed file several
// times faster than the JSON library; any file it does not take (bad JSON, nesting beyond the
// budget, numbers beyond 64 bits, a byte-order mark, text after a NUL) is read again by the
// JSON library, which accepts it as before or names the place and the reason.
#include "loader/qdb_tree.hpp"

#include <simdjson.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <streambuf>

#include "loader/qdb_tree_builder.hpp"
#include "loader/size_budget.hpp"

namespace qdb {

namespace {

using library_json = nlohmann::json;

// Bytes left to read, when the stream can tell.
size_t bytes_left(std::istream &in) {
  std::streampos here = in.tellg();
  if (here < 0 || !in.seekg(0, std::ios::end)) {
    in.clear();
    return 0;
  }
  std::streampos end = in.tellg();
  in.seekg(here);
  return end > here ? size_t(end - here) : 0;
}

// The rest of the stream, with room after it for the padding simdjson reads past the end.
std::string read_rest(std::istream &in) {
  std::string bytes;
  bytes.reserve(bytes_left(in) + simdjson::SIMDJSON_PADDING);
  char chunk[1 << 16];
  while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0) bytes.append(chunk, size_t(in.gcount()));
  bytes.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
  return bytes;
}

// A stream over bytes in memory that can tell how far it has read.
class memory_stream : private std::streambuf, public std::istream {
 public:
  explicit memory_stream(const std::string &bytes) : std::istream(this) {
    char *begin = const_cast<char *>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }

 private:
  std::streambuf::pos_type seekoff(std::streambuf::off_type off, std::ios_base::seekdir dir,
                                   std::ios_base::openmode) override {
    if (off != 0 || dir != std::ios_base::cur) return std::streambuf::pos_type(-1);
    return std::streambuf::pos_type(gptr() - eback());
  }
};

[[noreturn]] void throw_bad_json(size_t byte, const std::string &reason) {
  throw library_json::parse_error::create(101, byte, reason,
                                          static_cast<const library_json *>(nullptr));
}

}  // namespace

// Copies simdjson's document into a tree whose containers hold their children first: the
// document knows the size of each array and object, so their children are placed at once
// where they stay, and nothing is copied twice.
class tree_copier {
 public:
  using node = tree::node;
  using kind = tree::kind;

  // Into `t`, with room made for what a file of `file_bytes` usually holds (see tree_builder).
  tree_copier(tree *t, size_t file_bytes) : t_(t) {
    t_->children_first_ = true;
    t_->text_.reserve(file_bytes);
    t_->nodes_.reserve(std::min(file_bytes / 6 + 1, tree_builder::MOST_NODES));
  }

  // False when the document is refused as the tree builder would refuse it (nesting beyond
  // the budget, more values or a longer string than the tree can index).
  bool copy(simdjson::dom::element root) {
    node n;
    if (!value(root, 0, &n) || t_->nodes_.size() >= tree_builder::MOST_NODES) return false;
    t_->nodes_.push_back(n);
    t_->root_ = tree::index(t_->nodes_.size() - 1);
    return true;
  }

 private:
  // Room for `count` children at the end of the array; their first index.
  bool place_children(size_t count, tree::index *first) {
    std::vector<node> &all = t_->nodes_;
    if (all.size() + count > tree_builder::MOST_NODES) return false;
    *first = tree::index(all.size());
    all.resize(all.size() + count);
    return true;
  }

  bool text(std::string_view s, node *out) {
    if (s.size() > tree_builder::MOST_NODES) return false;
    out->type = kind::string;
    out->text = t_->text_.size();
    out->count = uint32_t(s.size());
    t_->text_ += s;
    return true;
  }

  // Arrays and objects report at most 0xFFFFFF children; beyond, they are counted.
  template <class Container>
  static size_t children_of(Container c) {
    size_t count = c.size();
    if (count < 0xFFFFFF) return count;
    count = 0;
    for (auto child : c) {
      (void)child;
      ++count;
    }
    return count;
  }

  bool array(simdjson::dom::array a, size_t depth, node *out) {
    size_t count = children_of(a);
    tree::index first = 0;
    if (!place_children(count, &first)) return false;
    size_t k = 0;
    for (simdjson::dom::element item : a) {
      node child;
      if (k == count || !value(item, depth + 1, &child)) return false;
      t_->nodes_[first + k++] = child;
    }
    out->type = kind::array;
    out->count = uint32_t(count);
    out->kids.first = first;
    out->kids.span = tree::index(t_->nodes_.size());
    return true;
  }

  bool object(simdjson::dom::object o, size_t depth, node *out) {
    size_t count = children_of(o);
    tree::index first = 0;
    if (!place_children(2 * count, &first)) return false;
    size_t m = 0;
    for (simdjson::dom::key_value_pair member : o) {
      node key, child;
      if (m == count || !text(member.key, &key) || !value(member.value, depth + 1, &child))
        return false;
      t_->nodes_[first + 2 * m] = key;
      t_->nodes_[first + 2 * m + 1] = child;
      ++m;
    }
    out->type = kind::object;
    out->count = uint32_t(repeated_.keep_last(t_->nodes_.data() + first, count, t_->text_));
    out->kids.first = first;
    out->kids.span = tree::index(t_->nodes_.size());
    return true;
  }

  bool value(simdjson::dom::element e, size_t depth, node *out) {
    using simdjson::dom::element_type;
    node n;
    switch (e.type()) {
      case element_type::ARRAY:
        return depth < budget::JSON_DEPTH && array(e.get_array().value_unsafe(), depth, out);
      case element_type::OBJECT:
        return depth < budget::JSON_DEPTH && object(e.get_object().value_unsafe(), depth, out);
      case element_type::INT64: {
        // The JSON library reads a number without a sign as unsigned. (It reads -0 as a
        // signed 0, this as an unsigned one; every reader of numbers takes both alike.)
        int64_t v = e.get_int64().value_unsafe();
        if (v < 0) {
          n.type = kind::integer;
          n.integer = v;
        } else {
          n.type = kind::unsigned_number;
          n.unsigned_number = uint64_t(v);
        }
        break;
      }
      case element_type::UINT64:
        n.type = kind::unsigned_number;
        n.unsigned_number = e.get_uint64().value_unsafe();
        break;
      case element_type::DOUBLE:
        n.type = kind::floating;
        n.floating = e.get_double().value_unsafe();
        break;
      case element_type::STRING:
        if (!text(e.get_string().value_unsafe(), &n)) return false;
        break;
      case element_type::BOOL:
        n.type = kind::boolean;
        n.truth = e.get_bool().value_unsafe();
        break;
      case element_type::NULL_VALUE:
        break;
    }
    *out = n;
    return true;
  }

  tree *t_;
  repeated_keys repeated_;
};

namespace {

// The whole tree through simdjson, when it takes the file and the builder its values. Its
// document holds copies of the strings, so the file's bytes are let go once it is parsed
// when the stream can be read again (`rewindable`).
bool parse_fast(std::string *bytes, bool rewindable, tree *t) {
  simdjson::dom::parser parser;
  size_t size = bytes->size();
  if (parser.allocate(size, budget::JSON_DEPTH) != simdjson::SUCCESS) return false;
  simdjson::dom::element root;
  if (parser.parse(bytes->data(), size, false).get(root) != simdjson::SUCCESS) return false;
  if (rewindable) std::string().swap(*bytes);
  tree_copier copier(t, size);
  return copier.copy(root);
}

}  // namespace

tree tree::parse(std::istream &in) {
  std::streamoff start = in.tellg();
  bool rewindable = start >= 0;
  std::string bytes = read_rest(in);
  {
    tree fast;
    if (parse_fast(&bytes, rewindable, &fast)) return fast;
  }
  if (rewindable && bytes.empty()) {
    in.clear();
    in.seekg(start);
    bytes = read_rest(in);
  }
  tree t;
  tree_builder builder(&t, bytes.size());
  memory_stream text(bytes);
  if (!library_json::sax_parse(text, &builder)) {
    // The parse stopped right after the text it could not take.
    std::streamoff consumed = text.tellg();
    size_t byte =
        size_t(std::max<std::streamoff>(start, 0) + std::max<std::streamoff>(consumed, 0));
    if (builder.too_deep())
      throw_bad_json(byte, "arrays and objects nested deeper than " +
                               std::to_string(budget::JSON_DEPTH) + " levels");
    throw_bad_json(byte, "more values or a longer string than a database file may hold");
  }
  builder.finish();
  return t;
}

std::string tree::path(index i) const {
  std::string out;
  index at = root_;
  while (at != i) {
    const node &n = nodes_[at];
    index first = n.kids.first;
    uint32_t count = children(at);
    uint32_t pos = 0;
    if (i >= first && i < first + count) {
      pos = i - first;
    } else {
      // Deeper down: inside the subtree of one child.
      while (pos < count) {
        index c = first + pos;
        const node &k = nodes_[c];
        bool container = k.type == kind::array || k.type == kind::object;
        if (container && in_subtree(c, i)) break;
        ++pos;
      }
      if (pos == count) break;  // not a node of this tree
    }
    if (n.type == kind::object) {
      std::string_view key = string(first + (pos & ~1u));
      if (!out.empty()) out += '.';
      out += key;
      if ((pos & 1u) == 0) break;  // a key lies where its value does
    } else {
      out += "[" + std::to_string(pos) + "]";
    }
    at = first + pos;
  }
  return out;
}

}  // namespace qdb
