// The Classes view's places: the order of the lines, the walk in both directions and where it
// ends, bringing a place into range, numbering, and what each line shows.
#include "classes/class_place.hpp"
#include "core/place_memory.hpp"

#include "classes_fixture.hpp"

namespace {

// These lie 0x10 apart because function() lays down 16 bytes of code, so neighbours touch without
// overlapping.
constexpr ea_t F1 = TEXT_START, F2 = TEXT_START + 0x10, F3 = TEXT_START + 0x20;
constexpr ea_t TABLE = DATA_START + 0x100;

// A place reduced to what the tests compare. Section 0 is the class line, 1 the table line and 2
// the function lines; func_index counts only in section 2.
struct coords {
  uval_t class_index;
  uint32 section;
  uval_t func_index;
  bool operator==(const coords &) const = default;
};

// The cast to int prints a class index of uval_t(-1) as -1.
std::ostream &operator<<(std::ostream &os, const coords &c) {
  return os << "(" << int(c.class_index) << ", " << c.section << ", " << c.func_index << ")";
}

coords of(const class_place_t &p) { return {p.class_index, p.section, p.func_index}; }

class class_place_test : public class_store_fixture {
 protected:
  // one: a table and two functions; two: nothing; three: one function.
  void three_classes() {
    function(F1, "f1");
    function(F2, "f2");
    function(F3, "f3");
    make_class("one", TABLE, {F1, F2});
    make_class("two");
    make_class("three", BADADDR, {F3});
  }
  // The place comes by value, so the caller's stays put. Both conditions are needed: the walk
  // stops at an ending place and also when next refuses to move.
  static qvector<coords> walk_forward(class_place_t p) {
    qvector<coords> seen{of(p)};
    while (!p.ending(nullptr) && p.next(nullptr)) seen.push_back(of(p));
    return seen;
  }
  static qvector<coords> walk_back(class_place_t p) {
    qvector<coords> seen{of(p)};
    while (!p.beginning(nullptr) && p.prev(nullptr)) seen.push_back(of(p));
    return seen;
  }
  // The text and background generate gives, "" and DEFCOLOR for no line.
  static std::pair<qstring, bgcolor_t> line_of(const class_place_t &p, int maxsize = 4) {
    // Null slots let the loop below free all four, filled or not. A maxsize above 4 would overrun
    // this array.
    char *lines[4] = {};
    int lnnum = -1;
    color_t prefix = 0;
    bgcolor_t bg = DEFCOLOR;
    int n = p.generate(nullptr, lines, maxsize, &lnnum, &prefix, &bg);
    EXPECT_LE(n, 1);
    qstring text = n == 1 ? tag_remove(lines[0]) : qstring();
    for (char *l : lines) qfree(l);
    if (n == 1) {
      EXPECT_EQ(lnnum, 0);
    }
    return {text, n == 1 ? bg : DEFCOLOR};
  }
};

// A class takes two lines plus one for each function: 4 + 2 + 3 = 9 here.
const qvector<coords> all_lines = {
    {0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 2, 1},  // one
    {1, 0, 0}, {1, 1, 0},                        // two
    {2, 0, 0}, {2, 1, 0}, {2, 2, 0},             // three
};

}  // namespace

TEST_F(class_place_test, lines_in_order_both_ways) {
  three_classes();
  EXPECT_EQ(walk_forward(class_place_t(0, 0, 0)), all_lines);
  qvector<coords> back(all_lines.rbegin(), all_lines.rend());
  EXPECT_EQ(walk_back(class_place_t(2, 2, 0)), back);

  class_place_t last(2, 2, 0), first(0, 0, 0);
  EXPECT_TRUE(last.ending(nullptr));
  // A refused step must also leave the place where it was.
  EXPECT_FALSE(last.next(nullptr));
  EXPECT_EQ(of(last), (coords{2, 2, 0}));
  EXPECT_TRUE(first.beginning(nullptr));
  EXPECT_FALSE(first.prev(nullptr));
  // A last class without functions ends at its table line.
  make_class("four");
  // The place that ended the list a moment ago no longer does, since "four" now follows at index
  // 3.
  EXPECT_FALSE(class_place_t(2, 2, 0).ending(nullptr));
  EXPECT_TRUE(class_place_t(3, 1, 0).ending(nullptr));
}

TEST_F(class_place_test, an_empty_list_shows_nothing) {
  class_place_t first(0, 0, 0);
  EXPECT_TRUE(first.ending(nullptr));
  EXPECT_FALSE(first.next(nullptr));
  EXPECT_EQ(line_of(first).first, "");
  // The host starts its walk at the viewer's first place: the list's first index is -1.
  class_place_t none(uval_t(-1), 0, 0);
  EXPECT_TRUE(none.beginning(nullptr));
  EXPECT_TRUE(none.ending(nullptr));
}

TEST_F(class_place_test, adjust_brings_a_place_into_range) {
  three_classes();
  struct adjust_case {
    const char *what;
    coords from, to;
  };
  // An index too high falls to the nearest line the class has: function 7 of "one" becomes 1, its
  // last. "two" has no function line to fall to, so its table line is taken.
  const adjust_case cases[] = {
      {"a function line of a class without functions", {1, 2, 5}, {1, 1, 0}},
      {"a function past the last", {0, 2, 7}, {0, 2, 1}},
      {"a function in range", {0, 2, 1}, {0, 2, 1}},
      {"a section past the function lines", {2, 3, 9}, {2, 2, 0}},
      {"the table line drops a function index", {0, 1, 4}, {0, 1, 0}},
      {"a class past the last one", {9, 2, 0}, {2, 2, 0}},
  };
  for (const adjust_case &c : cases) {
    SCOPED_TRACE(c.what);
    class_place_t p(c.from.class_index, c.from.section, c.from.func_index);
    p.adjust(nullptr);
    EXPECT_EQ(of(p), c.to);
  }
}

TEST_F(class_place_test, a_missing_class_ends_the_walk) {
  three_classes();
  // The record of "two" was never read and its structure is gone.
  reset_classes();
  // The list is kept in the database, so "two" still holds index 1. Without the reset its cached
  // record would be found even after its structure is deleted.
  open_classes_node();
  ASSERT_TRUE(del_struc(get_struc(get_struc_id("two"))));
  class_place_t p(0, 2, 1);
  // The step onto the missing class succeeds, but that place counts as the end, so "three" is not
  // reached from here.
  EXPECT_TRUE(p.next(nullptr));
  EXPECT_EQ(of(p), (coords{1, 0, 0}));
  EXPECT_TRUE(p.ending(nullptr));
  EXPECT_FALSE(p.next(nullptr));
  EXPECT_EQ(line_of(p).first, "");
  // Going back is blocked as well: the class before "three" has no record to give a last line.
  class_place_t after(2, 0, 0);
  EXPECT_FALSE(after.prev(nullptr));
  class_place_t fn(1, 2, 0);
  fn.adjust(nullptr);
  EXPECT_EQ(of(fn), (coords{0, 0, 0}));
}

TEST_F(class_place_test, numbers_pack_the_three_coordinates) {
  // 16383 is the largest function index below the section's unit of 16384; one more would read as
  // the next section. For {3, 2, 7} the number is 196608 + 32768 + 7 = 229383.
  const coords cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 16383}, {3, 2, 7}, {65535, 1, 0}};
  for (const coords &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    class_place_t p(c.class_index, c.section, c.func_index, 3);
    uval_t number = p.touval(nullptr);
    EXPECT_EQ(number, c.class_index * 65536 + c.section * 16384 + c.func_index);
    const class_place_t *made =
        static_cast<const class_place_t *>(p.makeplace(nullptr, number, p.lnnum));
    EXPECT_EQ(of(*made), c);
    EXPECT_EQ(made->lnnum, 3);
    EXPECT_EQ(made->compare(&p), 0);
  }
  // The class index outranks the rest: a comes first although its section and function index are
  // higher.
  class_place_t a(0, 2, 1), b(1, 0, 0);
  EXPECT_EQ(a.compare(&b), -1);
  EXPECT_EQ(b.compare(&a), 1);
  char text[64];
  // The text gives lnnum first, then class index, section and function index.
  class_place_t(2, 1, 0, 4).print(nullptr, text, sizeof(text));
  EXPECT_STREQ(text, "4::2+1:0");

  owned_place<place_t> copy(a.clone());
  class_place_t target;
  target.copyfrom(copy.get());
  EXPECT_EQ(of(target), of(a));
}

TEST_F(class_place_test, what_each_line_shows) {
  three_classes();
  qtype type, fields;
  ASSERT_TRUE(
      parse_decl(idati, "int __thiscall f1(void *self, int n);", nullptr, &type, &fields, PT_VAR));
  // A definite type fixes the text expected for f1's line below.
  ASSERT_TRUE(apply_tinfo(idati, F1, type.c_str(), fields.c_str(), TINFO_DEFINITE));
  class_info_t *three = find_class(get_struc_id("three"));
  three->parents = {0x4030A0};
  ASSERT_TRUE(save_class(three));

  struct line_case {
    coords at;
    const char *text;
    bgcolor_t bg;
  };
  // The background follows the section, even for the "bad func" line of a class without functions.
  // Class 9 does not exist, so no line comes back and line_of reports DEFCOLOR.
  const line_case cases[] = {
      {{0, 0, 0}, "class one", 0xC0C0FF},
      {{0, 1, 0}, "vftable: 00403100", 0xC0FFC0},
      {{0, 2, 0}, "int __thiscall f1(void *self, int n)", 0xC0FFFF},
      {{1, 1, 0}, "no virtual table", 0xC0FFC0},
      {{2, 0, 0}, "class three: derived from: 0x004030A0", 0xC0C0FF},
      {{1, 2, 0}, "bad func", 0xC0FFFF},
      {{9, 0, 0}, "", DEFCOLOR},
  };
  for (const line_case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.at));
    auto [text, bg] = line_of(class_place_t(c.at.class_index, c.at.section, c.at.func_index));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(bg, c.bg);
  }
  // f2 has no prototype: the kernel's guess still gives one.
  EXPECT_NE(line_of(class_place_t(0, 2, 1)).first.find("f2("), qstring::npos);
  // With room for no lines, even a valid place must produce none.
  EXPECT_EQ(line_of(class_place_t(0, 0, 0), 0).first, "");
}
