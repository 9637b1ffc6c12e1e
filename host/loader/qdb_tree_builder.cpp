// The tree builder's events.
#include "loader/qdb_tree_builder.hpp"

#include <algorithm>
#include <cstring>

#include "loader/size_budget.hpp"

namespace qdb {

namespace {
// Objects with more members than this find repeated keys through a hash table.
constexpr size_t PAIRWISE_MEMBERS = 16;
}  // namespace

tree_builder::tree_builder(tree *t, size_t file_bytes) : t_(t), levels_(1) {
  // So that the arrays seldom move while they grow: the characters of the strings are fewer
  // than the file's bytes, and a database file spends six bytes or more on a value (keys,
  // quotes, "0x"). Pages never written are never given memory.
  t_->text_.reserve(file_bytes);
  t_->nodes_.reserve(std::min(file_bytes / 6 + 1, MOST_NODES));
}

bool tree_builder::boolean(bool v) {
  node n;
  n.type = kind::boolean;
  n.truth = v;
  return put(n);
}

bool tree_builder::number_integer(number_integer_t v) {
  node n;
  n.type = kind::integer;
  n.integer = v;
  return put(n);
}

bool tree_builder::number_unsigned(number_unsigned_t v) {
  node n;
  n.type = kind::unsigned_number;
  n.unsigned_number = v;
  return put(n);
}

bool tree_builder::number_float(number_float_t v) {
  node n;
  n.type = kind::floating;
  n.floating = v;
  return put(n);
}

bool tree_builder::parse_error(std::size_t position, const std::string &,
                               const nlohmann::detail::exception &e) {
  if (const auto *pe = dynamic_cast<const library_json::parse_error *>(&e)) throw *pe;
  std::string what = e.what();
  size_t prefix = what.find("] ");
  if (prefix != std::string::npos) what.erase(0, prefix + 2);
  throw library_json::parse_error::create(e.id, position, what,
                                          static_cast<const library_json *>(nullptr));
}

void tree_builder::finish() {
  t_->nodes_.push_back(levels_[0].front());
  t_->root_ = tree::index(t_->nodes_.size() - 1);
}

bool tree_builder::put_text(std::string_view s) {
  if (s.size() > MOST_NODES) {
    too_large_ = true;
    return false;
  }
  node n;
  n.type = kind::string;
  n.text = t_->text_.size();
  n.count = uint32_t(s.size());
  t_->text_ += s;
  return put(n);
}

// Deeper nesting than any database needs is refused before it is built.
bool tree_builder::open(kind type) {
  if (open_.size() >= budget::JSON_DEPTH) {
    too_deep_ = true;
    return false;
  }
  open_.push_back({type, tree::index(t_->nodes_.size())});
  if (levels_.size() <= open_.size()) levels_.emplace_back();
  return true;
}

bool tree_builder::close() {
  std::vector<node> &kids = levels_[open_.size()];
  open_container done = open_.back();
  open_.pop_back();
  if (done.type == kind::object)
    kids.resize(2 * repeated_.keep_last(kids.data(), kids.size() / 2, t_->text_));
  std::vector<node> &all = t_->nodes_;
  if (all.size() + kids.size() > MOST_NODES) {
    too_large_ = true;
    return false;
  }
  node n;
  n.type = done.type;
  n.count = uint32_t(done.type == kind::object ? kids.size() / 2 : kids.size());
  n.kids.first = tree::index(all.size());
  n.kids.span = done.low;
  all.insert(all.end(), kids.begin(), kids.end());
  kids.clear();
  return put(n);
}

namespace {
// Whether the string at `n` is `text`. Keys mostly differ in length or their first
// character, which are compared before the text itself.
bool same_text(const tree::node &n, const std::string &buffer, std::string_view text) {
  if (n.count != text.size()) return false;
  if (text.empty()) return true;
  const char *own = buffer.data() + n.text;
  return own[0] == text[0] && std::memcmp(own, text.data(), text.size()) == 0;
}
}  // namespace

// A key given again keeps its first place and takes the last value, as the JSON library's
// own objects do.
size_t repeated_keys::keep_last(tree::node *kids, size_t members, const std::string &buffer) {
  if (members < 2) return members;
  bool hashed = members > PAIRWISE_MEMBERS;
  if (hashed) place_.clear();
  size_t kept = 0;
  for (size_t m = 0; m < members; ++m) {
    std::string_view key(buffer.data() + kids[2 * m].text, kids[2 * m].count);
    size_t earlier = kept;
    if (hashed) {
      auto [it, fresh] = place_.emplace(key, kept);
      if (!fresh) earlier = it->second;
    } else {
      for (size_t k = 0; k < kept; ++k)
        if (same_text(kids[2 * k], buffer, key)) {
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
  return kept;
}

}  // namespace qdb
