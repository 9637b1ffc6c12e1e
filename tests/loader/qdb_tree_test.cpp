// The parsed tree of a database file: every value's path as messages give it, and keys given
// twice read as the JSON library reads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "loader/qdb_json.hpp"

namespace {

qdb::tree parse(const std::string &text) {
  std::istringstream in(text);
  return qdb::parse_document(in);
}

// Every value and key below `n`, with the path it must have, as the reader spells paths.
void collect(const qdb::jnode &n, const std::string &path,
             std::vector<std::pair<qdb::jnode, std::string>> *out) {
  out->push_back({n, path});
  auto field = [&](std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  };
  if (n.is_array()) {
    for (size_t i = 0; i < n.size(); ++i)
      collect(n.item(i), path + "[" + std::to_string(i) + "]", out);
  } else if (n.is_object()) {
    for (size_t m = 0; m < n.members(); ++m) {
      std::string p = field(n.member_key(m).raw_string());
      out->push_back({n.member_key(m), p});
      collect(n.member_value(m), p, out);
    }
  }
}

TEST(qdb_tree, every_value_and_key_knows_its_path) {
  const char *documents[] = {
      R"({"version": 1, "structures": [{"name": "A", "members": [{"name": "m", "offset": 0},
          {"name": "n", "offset": [1, [2, [3, {"deep": [4]}]]]}]}, {"name": "B", "members": []}]})",
      R"([[], {}, [[[]]], {"a": {}}, {"": {"": [0, {"": 1}]}}, "s", null, true, -1, 1.5])",
      R"({"names": {"0x10": "a", "0x20": "b"}, "netnodes": [{"alt": {"A": {"0": 1, "-1": 2}}}]})",
      R"("a bare string")",
      R"({"a\u0000b": [{"\u00e9": 1}], "x.y": {"[0]": 2}})",
  };
  for (const char *text : documents) {
    qdb::tree t = parse(text);
    std::vector<std::pair<qdb::jnode, std::string>> nodes;
    collect(qdb::jnode(t, t.root()), "", &nodes);
    for (const auto &[n, path] : nodes) EXPECT_EQ(n.path(), path) << text;
  }
}

// The keys of an object in order, each with its value as text.
std::string members_of(const qdb::jnode &n) {
  std::string out;
  for (size_t m = 0; m < n.members(); ++m) {
    qdb::jnode v = n.member_value(m);
    std::string value = v.is_string()   ? std::string(v.raw_string())
                        : v.is_array()  ? "[" + std::to_string(v.size()) + "]"
                        : v.is_object() ? "{" + members_of(v) + "}"
                                        : std::to_string(v.integer());
    out += std::string(m == 0 ? "" : " ") + std::string(n.member_key(m).raw_string()) + "=" + value;
  }
  return out;
}

std::string many_keys(int n, const std::string &last) {
  std::string text = "{";
  for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  return text + last + "}";
}

TEST(qdb_tree, a_key_given_again_keeps_its_place_and_takes_the_last_value) {
  struct {
    std::string text;
    std::string members;
  } cases[] = {
      {R"({"a": 1, "b": 2, "a": 3})", "a=3 b=2"},
      {R"({"a": 1, "a": 2, "a": 3})", "a=3"},
      {R"({"a": [1, 2], "b": {"c": 1, "c": 2}, "a": {"d": "x"}})", "a={d=x} b={c=2}"},
      {R"({"a": {"x": 1}, "b": 2, "a": [7]})", "a=[1] b=2"},
      {many_keys(20, R"("k3": 30, "k19": 190, "new": 1)"),
       "k0=0 k1=1 k2=2 k3=30 k4=4 k5=5 k6=6 k7=7 k8=8 k9=9 k10=10 k11=11 k12=12 k13=13 k14=14 "
       "k15=15 k16=16 k17=17 k18=18 k19=190 new=1"},
  };
  for (const auto &c : cases) {
    qdb::tree t = parse(c.text);
    qdb::jnode root(t, t.root());
    EXPECT_EQ(members_of(root), c.members) << c.text;
    // The value that won is where its key's path says.
    std::vector<std::pair<qdb::jnode, std::string>> nodes;
    collect(root, "", &nodes);
    for (const auto &[n, path] : nodes) EXPECT_EQ(n.path(), path) << c.text;
  }
}

TEST(qdb_tree, nesting_beyond_the_budget_is_bad_json_at_the_bracket_that_goes_too_deep) {
  std::string objects = "[";
  for (int i = 0; i < 100; ++i) objects += "{\"k\":";
  struct {
    std::string text;
    size_t byte;  // one past the refused bracket or brace
  } cases[] = {
      {std::string(101, '['), 101},
      {"{\"a\": " + std::string(100, '['), 106},
      {objects, 1 + 99 * 5 + 1},
  };
  for (const auto &c : cases) {
    try {
      parse(c.text);
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 40);
    } catch (const nlohmann::json::parse_error &e) {
      EXPECT_EQ(e.byte, c.byte) << c.text.substr(0, 40);
      EXPECT_NE(std::string(e.what()).find("nested deeper than 100 levels"), std::string::npos);
    }
  }
  // A hundred levels are allowed.
  EXPECT_NO_THROW(parse(std::string(100, '[') + std::string(100, ']')));
}

}  // namespace

namespace {

// A value with the kind it was read as: u5, i-5, f1.5, s"x", [..], {k:..}, null, true.
std::string render(const qdb::jnode &n, const qdb::tree &t, qdb::tree::index i) {
  const qdb::tree::node &v = t.at(i);
  switch (v.type) {
    case qdb::tree::kind::null:
      return "null";
    case qdb::tree::kind::boolean:
      return v.truth ? "true" : "false";
    case qdb::tree::kind::integer:
      return "i" + std::to_string(v.integer);
    case qdb::tree::kind::unsigned_number:
      return "u" + std::to_string(v.unsigned_number);
    case qdb::tree::kind::floating: {
      char text[64];
      snprintf(text, sizeof(text), "f%.17g", v.floating);
      return text;
    }
    case qdb::tree::kind::string:
      return "s\"" + std::string(n.raw_string()) + "\"";
    case qdb::tree::kind::array: {
      std::string out = "[";
      for (size_t k = 0; k < n.size(); ++k)
        out += (k ? "," : "") + render(n.item(k), t, t.child(i, uint32_t(k)));
      return out + "]";
    }
    case qdb::tree::kind::object: {
      std::string out = "{";
      for (size_t m = 0; m < n.members(); ++m)
        out += (m ? "," : "") + std::string(n.member_key(m).raw_string()) + ":" +
               render(n.member_value(m), t, t.child(i, uint32_t(2 * m + 1)));
      return out + "}";
    }
  }
  return "?";
}

std::string render(const std::string &text) {
  qdb::tree t = parse(text);
  return render(qdb::jnode(t, t.root()), t, t.root());
}

}  // namespace

// Files simdjson does not take are read by the JSON library, and both read a value as the
// same kind: a byte-order mark in front (which only the library takes) changes nothing.
TEST(qdb_tree, both_parsers_read_every_value_as_the_same_kind) {
  struct {
    std::string text;
    std::string read;
  } cases[] = {
      {R"([0, 1, -1, 18446744073709551615, -9223372036854775808, 1.5, -0.0, 1e5, 1E-400])",
       "[u0,u1,i-1,u18446744073709551615,i-9223372036854775808,f1.5,f-0,f100000,f0]"},
      {R"({"a": null, "b": true, "c": false, "d": "x\u0000y", "e": [], "f": {}})",
       std::string("{a:null,b:true,c:false,d:s\"x") + '\0' + "y\",e:[],f:{}}"},
      {R"({"a": 1, "b": [2], "a": {"c": 3, "c": 4}})", "{a:{c:u4},b:[u2]}"},
      {std::string(100, '[') + std::string(100, ']'),
       std::string(100, '[') + std::string(100, ']')},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(render(c.text), c.read) << c.text;
    EXPECT_EQ(render("\xEF\xBB\xBF" + c.text), c.read) << "after a byte-order mark: " << c.text;
  }
}

// What only the JSON library takes still loads as it did.
TEST(qdb_tree, files_only_the_json_library_takes_are_read_as_it_reads_them) {
  struct {
    std::string text;
    std::string read;
  } cases[] = {
      {"\xEF\xBB\xBF{\"version\": 1}", "{version:u1}"},
      {"[18446744073709551616]", "[f1.8446744073709552e+19]"},
      {"[-9223372036854775809]", "[f-9.2233720368547758e+18]"},
      {std::string("[1]\0 anything after a NUL", 26), "[u1]"},
  };
  for (const auto &c : cases) EXPECT_EQ(render(c.text), c.read) << c.text;
}
