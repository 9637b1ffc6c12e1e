// Building the compact tree of a database file from the JSON library's parse events.
#include "loader/qdb_tree.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "loader/size_budget.hpp"

namespace qdb {

namespace {

using library_json = nlohmann::json;

// Objects with more members than this find repeated keys through a hash table.
constexpr size_t PAIRWISE_MEMBERS = 16;
// Indexes and lengths are 32-bit.
constexpr size_t MOST_NODES = std::numeric_limits<tree::index>::max() - 1;

[[noreturn]] void throw_bad_json(std::istream &in, const std::string &reason) {
  // The parse stopped right after the text it could not take.
  std::streamoff consumed = in.tellg();
  throw library_json::parse_error::create(101, consumed > 0 ? size_t(consumed) : 0, reason,
                                          static_cast<const library_json *>(nullptr));
}

}  // namespace

// Gathers the children of each open array or object at its depth; when it closes they move
// into the tree's array side by side, after the children of all its descendants.
class tree_builder {
 public:
  using number_integer_t = library_json::number_integer_t;
  using number_unsigned_t = library_json::number_unsigned_t;
  using number_float_t = library_json::number_float_t;
  using string_t = library_json::string_t;
  using binary_t = library_json::binary_t;
  using node = tree::node;
  using kind = tree::kind;

  explicit tree_builder(tree *t) : t_(t), levels_(1) {}

  bool null() { return put(node()); }
  bool boolean(bool v) {
    node n;
    n.type = kind::boolean;
    n.truth = v;
    return put(n);
  }
  bool number_integer(number_integer_t v) {
    node n;
    n.type = kind::integer;
    n.integer = v;
    return put(n);
  }
  bool number_unsigned(number_unsigned_t v) {
    node n;
    n.type = kind::unsigned_number;
    n.unsigned_number = v;
    return put(n);
  }
  bool number_float(number_float_t v, const string_t &) {
    node n;
    n.type = kind::floating;
    n.floating = v;
    return put(n);
  }
  bool string(string_t &v) { return put_text(v); }
  bool key(string_t &k) { return put_text(k); }
  // The library calls this for binary formats only, never for JSON text.
  bool binary(binary_t &) { return true; }
  bool start_object(std::size_t) { return open(kind::object); }
  bool start_array(std::size_t) { return open(kind::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // The error goes on as the library's parse_error, which knows its byte position. The
  // library reports a number too large for any numeric type (1E999) as out_of_range instead:
  // that is bad text as well, so it goes on as a parse error at the same place, without the
  // library's prefix, and the caller names the line and column as for any other bad JSON.
  [[noreturn]] bool parse_error(std::size_t position, const std::string &,
                                const nlohmann::detail::exception &e) {
    if (const auto *pe = dynamic_cast<const library_json::parse_error *>(&e)) throw *pe;
    std::string what = e.what();
    size_t prefix = what.find("] ");
    if (prefix != std::string::npos) what.erase(0, prefix + 2);
    throw library_json::parse_error::create(e.id, position, what,
                                            static_cast<const library_json *>(nullptr));
  }

  // Why the parse was stopped by the builder itself, if it was.
  bool too_deep() const { return too_deep_; }
  bool too_large() const { return too_large_; }

  void finish() {
    t_->nodes_.push_back(levels_[0].front());
    t_->root_ = tree::index(t_->nodes_.size() - 1);
  }

 private:
  struct open_container {
    kind type;
    tree::index low;
  };

  bool put(const node &n) {
    levels_[open_.size()].push_back(n);
    return true;
  }
  bool put_text(const string_t &s) {
    if (s.size() > MOST_NODES) return refuse_size();
    node n;
    n.type = kind::string;
    n.text = t_->text_.size();
    n.count = uint32_t(s.size());
    t_->text_ += s;
    return put(n);
  }
  bool refuse_size() {
    too_large_ = true;
    return false;
  }
  // Deeper nesting than any database needs is refused before it is built.
  bool open(kind type) {
    if (open_.size() >= budget::JSON_DEPTH) {
      too_deep_ = true;
      return false;
    }
    open_.push_back({type, tree::index(t_->nodes_.size())});
    if (levels_.size() <= open_.size()) levels_.emplace_back();
    return true;
  }
  bool close() {
    std::vector<node> &kids = levels_[open_.size()];
    open_container done = open_.back();
    open_.pop_back();
    if (done.type == kind::object) drop_repeated_keys(kids);
    std::vector<node> &all = t_->nodes_;
    if (all.size() + kids.size() > MOST_NODES) return refuse_size();
    node n;
    n.type = done.type;
    n.count = uint32_t(done.type == kind::object ? kids.size() / 2 : kids.size());
    n.kids.first = tree::index(all.size());
    n.kids.low = done.low;
    all.insert(all.end(), kids.begin(), kids.end());
    kids.clear();
    return put(n);
  }

  std::string_view text_of(const node &n) const {
    return std::string_view(t_->text_.data() + n.text, n.count);
  }
  // A key given again keeps its first place and takes the last value, as the JSON library's
  // own objects do.
  void drop_repeated_keys(std::vector<node> &kids) {
    size_t members = kids.size() / 2;
    if (members < 2) return;
    std::unordered_map<std::string_view, size_t> place;
    bool hashed = members > PAIRWISE_MEMBERS;
    size_t kept = 0;
    for (size_t m = 0; m < members; ++m) {
      std::string_view key = text_of(kids[2 * m]);
      size_t earlier = kept;
      if (hashed) {
        auto [it, fresh] = place.emplace(key, kept);
        if (!fresh) earlier = it->second;
      } else {
        for (size_t k = 0; k < kept; ++k)
          if (text_of(kids[2 * k]) == key) {
            earlier = k;
            break;
          }
      }
      if (earlier < kept) {
        kids[2 * earlier + 1] = kids[2 * m + 1];
        continue;
      }
      kids[2 * kept] = kids[2 * m];
      kids[2 * kept + 1] = kids[2 * m + 1];
      ++kept;
    }
    kids.resize(2 * kept);
  }

  tree *t_;
  std::vector<std::vector<node>> levels_;  // [d]: children of the container open at depth d
  std::vector<open_container> open_;
  bool too_deep_ = false;
  bool too_large_ = false;
};

namespace {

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

}  // namespace

tree tree::parse(std::istream &in) {
  tree t;
  // Room for what a file of this size usually holds, so that the arrays seldom move while
  // they grow: the characters of its strings are fewer than its bytes, and a database file
  // spends nine bytes or more on a value (keys, quotes, "0x"). Pages never written are never
  // given memory.
  size_t bytes = bytes_left(in);
  t.text_.reserve(bytes);
  t.nodes_.reserve(std::min(bytes / 6 + 1, MOST_NODES));
  tree_builder builder(&t);
  if (!library_json::sax_parse(in, &builder)) {
    if (builder.too_deep())
      throw_bad_json(in, "arrays and objects nested deeper than " +
                             std::to_string(budget::JSON_DEPTH) + " levels");
    throw_bad_json(in, "more values or a longer string than a database file may hold");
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
        if (container && i >= k.kids.low && i < k.kids.first + children(c)) break;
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
