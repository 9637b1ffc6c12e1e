// Typestrings share one copy of each pair of strings: two are equal exactly when both their
// type bytes and their field names are, and a copy outlives the typestring it came from.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hexrays.hpp"

namespace {

qtype bytes(std::initializer_list<int> b) {
  qtype t;
  for (int c : b) t.push_back(type_t(c));
  return t;
}

struct pair_case {
  const char *what;
  qtype type_a, fields_a, type_b, fields_b;
  bool equal;
};

const pair_case pairs[] = {
    {"same bytes", bytes({BT_INT32}), {}, bytes({BT_INT32}), {}, true},
    {"other bytes", bytes({BT_INT32}), {}, bytes({BT_INT16}), {}, false},
    {"a prefix", bytes({BT_PTR, BT_INT32}), {}, bytes({BT_PTR}), {}, false},
    {"same bytes, other fields", bytes({BT_INT32}), bytes({2, 'a'}), bytes({BT_INT32}),
     bytes({2, 'b'}), false},
    {"fields against none", bytes({BT_INT32}), bytes({2, 'a'}), bytes({BT_INT32}), {}, false},
    {"no type, fields against none", {}, bytes({2, 'a'}), {}, {}, false},
    {"both empty", {}, {}, {}, {}, true},
};

TEST(TypestringTest, EqualExactlyWhenBothStringsAre) {
  for (const pair_case &c : pairs) {
    typestring a(c.type_a, c.fields_a), b(c.type_b, c.fields_b);
    EXPECT_EQ(a == b, c.equal) << c.what;
    EXPECT_EQ(a != b, !c.equal) << c.what;
    EXPECT_EQ(a.type(), c.type_a) << c.what;
    EXPECT_EQ(a.fields(), c.fields_a) << c.what;
    EXPECT_EQ(b.type(), c.type_b) << c.what;
    EXPECT_EQ(b.fields(), c.fields_b) << c.what;
  }
}

TEST(TypestringTest, CopiesOutliveTheirOrigin) {
  const qtype ptr = bytes({BT_PTR, BT_INT32});
  std::vector<typestring> kept;
  {
    auto first = std::make_unique<typestring>(ptr, bytes({2, 'x'}));
    kept.push_back(*first);
    typestring moved(std::move(*first));
    first.reset();
    kept.push_back(moved);
  }
  for (const typestring &t : kept) {
    EXPECT_EQ(t.type(), ptr);
    EXPECT_EQ(t.fields(), bytes({2, 'x'}));
  }
  // The last holder gone, the same strings make a type again that equals a fresh one.
  kept.clear();
  typestring again(ptr, bytes({2, 'x'}));
  EXPECT_EQ(again, typestring(ptr, bytes({2, 'x'})));
  EXPECT_EQ(again.type(), ptr);
  typestring t = again;
  t.clear();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(again.type(), ptr);  // clearing a copy leaves the others
  EXPECT_TRUE(t.remove_ptr_or_array() == false);
  typestring p = again;
  ASSERT_TRUE(p.remove_ptr_or_array());
  EXPECT_EQ(p.type(), bytes({BT_INT32}));
  EXPECT_EQ(again.type(), ptr);  // the pointer it came from is unchanged
}

}  // namespace
