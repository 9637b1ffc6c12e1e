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

// The events of simdjson's document in document order; false when the builder refuses them.
bool replay(simdjson::dom::element e, tree_builder &b) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::ARRAY:
      if (!b.start_array()) return false;
      for (simdjson::dom::element item : simdjson::dom::array(e))
        if (!replay(item, b)) return false;
      return b.end_array();
    case element_type::OBJECT:
      if (!b.start_object()) return false;
      for (simdjson::dom::key_value_pair member : simdjson::dom::object(e))
        if (!b.key(member.key) || !replay(member.value, b)) return false;
      return b.end_object();
    case element_type::INT64: {
      // The JSON library reads a number without a sign as unsigned.
      int64_t v = e.get_int64().value_unsafe();
      return v < 0 ? b.number_integer(v) : b.number_unsigned(uint64_t(v));
    }
    case element_type::UINT64:
      return b.number_unsigned(e.get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return b.number_float(e.get_double().value_unsafe());
    case element_type::STRING:
      return b.string(e.get_string().value_unsafe());
    case element_type::BOOL:
      return b.boolean(e.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return b.null();
  }
  return false;
}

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
  tree_builder builder(t, size);
  if (!replay(root, builder)) return false;
  builder.finish();
  return true;
}

[[noreturn]] void throw_bad_json(size_t byte, const std::string &reason) {
  throw library_json::parse_error::create(101, byte, reason,
                                          static_cast<const library_json *>(nullptr));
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
