// The builder view's places: numeric values, stepping, clamping, and the lines a place shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/new_struc_place.hpp"
#include "support/two_segment_database.hpp"

namespace {

// Exercises the places of the builder view, each a field index with a candidate number inside that
// field. A small builder whose three fields hold three, one and one candidates is the model.
// Places are turned into numbers and back, stepped, clamped, and asked for their lines and
// background. The generate helper strips colour tags and frees the host's strings, so most
// expectations are plain text.
typestring base_type(type_t t) { return typestring(qtype(1, t)); }

// Fields at 0 (int, char, _BYTE), 4 (int) and 8 (short, array).
new_struc_t three_fields() {
  new_struc_t b;
  // Three candidates at one offset put the field in conflict, which the background checks depend
  // on.
  for (type_t t : {BTF_INT, BTF_CHAR, BTF_BYTE}) b.add_candidate(b.field_at(0), base_type(t));
  b.add_candidate(b.field_at(4), base_type(BTF_INT));
  b.add_candidate(b.field_at(8), base_type(BTF_INT16));
  b.field_at(8).is_array = true;
  return b;
}

struct generated {
  std::vector<std::string> lines;
  bgcolor_t bg = DEFCOLOR;
};

generated generate(const new_struc_t &b, const new_struc_place_t &p, int maxsize = 16) {
  // One slot is kept even for a maxsize of 0, so data() points at real storage while the place is
  // still told that it may write nothing.
  std::vector<char *> lines(maxsize > 0 ? maxsize : 1, nullptr);
  generated g;
  int lnnum = -1;
  color_t prefix = 0;
  const int n = p.generate((void *)&b, lines.data(), maxsize, &lnnum, &prefix, &g.bg);
  for (int i = 0; i < n; ++i) {
    // The text is copied before the line is freed, because the caller owns the strings generate
    // hands back.
    g.lines.push_back(tag_remove(lines[i]).c_str());
    qfree(lines[i]);
  }
  return g;
}

class builder_place : public two_segment_database_test {};

TEST_F(builder_place, numeric_values_make_the_same_place) {
  new_struc_t b = three_fields();
  for (auto [index, sub] : {std::pair{0, 0}, {0, 2}, {2, 0}, {1000, 31}, {-1, 0}}) {
    new_struc_place_t p(index, sub, 0);
    // A field takes 32 numbers, so 31 is the highest candidate that fits: (0, 2) is 2, (2, 0) is
    // 64 and (1000, 31) is 32031. Index -1 wraps around in the unsigned type and must still come
    // back as -1.
    EXPECT_EQ(p.touval(&b), uval_t(index) * 32 + uval_t(sub));
    const auto *made = static_cast<const new_struc_place_t *>(p.makeplace(&b, p.touval(&b), 0));
    EXPECT_EQ(made->compare(&p), 0) << index << " " << sub;
    EXPECT_EQ(made->index, index);
    EXPECT_EQ(made->sub, sub);
  }
}

TEST_F(builder_place, the_walk_visits_every_candidate_once_and_returns) {
  new_struc_t b = three_fields();
  new_struc_place_t p(0, 0, 0);
  std::vector<std::pair<int, int>> walk{{p.index, p.sub}};
  EXPECT_TRUE(p.beginning(&b));
  while (!p.ending(&b)) {
    new_struc_place_t before = p;
    ASSERT_TRUE(p.next(&b));
    walk.push_back({p.index, p.sub});
    // Stepping back is done on a copy, so the walk itself keeps moving forward.
    new_struc_place_t back = p;
    ASSERT_TRUE(back.prev(&b));
    EXPECT_EQ(back.compare(&before), 0);
    EXPECT_EQ(before.compare(&p), -1);
  }
  EXPECT_EQ(walk, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}}));
  EXPECT_FALSE(p.next(&b));  // steps past the end and says so
  // The fields have indexes 0 to 2, so the failed step leaves the place one past the last.
  EXPECT_EQ(p.index, 3);
  new_struc_place_t first(0, 0, 0);
  EXPECT_FALSE(first.prev(&b));
}

TEST_F(builder_place, adjust_clamps_to_the_live_fields) {
  new_struc_t b = three_fields();
  // Index 7 is cut to the last field, 2, whose single candidate forces the number to 0. The place
  // (0, 9) below keeps its field and is cut to candidate 2.
  new_struc_place_t p(7, 5, 0);
  p.adjust(&b);
  EXPECT_EQ(p.index, 2);
  EXPECT_EQ(p.sub, 0);
  new_struc_place_t q(0, 9, 0);
  q.adjust(&b);
  EXPECT_EQ(q.sub, 2);
  b.clear();
  q.adjust(&b);
  // With no fields left, -1 stands for the empty view, which counts as both its beginning and its
  // end.
  EXPECT_EQ(q.index, -1);
  EXPECT_TRUE(q.beginning(&b));
  EXPECT_TRUE(q.ending(&b));
  EXPECT_TRUE(generate(b, q).lines.empty());
}

TEST_F(builder_place, lines_show_offset_type_master_array_and_markers) {
  new_struc_t b = three_fields();
  b.master_offset = 4;
  // The two scan markers belong to the field at 0 and follow its last candidate, so place (0, 2)
  // gives three lines and (0, 0) just one.
  b.note_access(0, 0);
  b.note_access(16, 0);
  // A nesting of 2 shows as four leading spaces.
  b.field_at(4).nesting = 2;
  struct line_case {
    int index, sub;
    std::vector<std::string> lines;
    bgcolor_t bg;
  };
  // The last two rows name a field and a candidate that do not exist: they yield no line and leave
  // the background at its initial DEFCOLOR.
  const line_case cases[] = {
      {0, 0, {"00000000: int field_00"}, conflict_bgcolor},
      {0,
       2,
       {"00000000: _BYTE field_00",
        "00000000: -------------- last accessed offset from scan 00000000  ----------",
        "00000000: -------------- last accessed offset from scan 00000016  ----------"},
       conflict_bgcolor},
      {1, 0, {"    00000004: int field_04"}, plain_bgcolor},
      {2, 0, {"00000008: __int16 field_08[]"}, plain_bgcolor},
      {3, 0, {}, DEFCOLOR},
      {0, 3, {}, DEFCOLOR},
  };
  for (const line_case &c : cases) {
    generated g = generate(b, new_struc_place_t(c.index, c.sub, 0));
    EXPECT_EQ(g.lines, c.lines) << c.index << " " << c.sub;
    EXPECT_EQ(g.bg, c.bg) << c.index << " " << c.sub;
  }
  // Disabling two of the three candidates leaves one enabled, so the disabled ones get their own
  // colour and the third turns plain.
  b.toggle_candidate(0, 0);
  b.toggle_candidate(0, 1);
  EXPECT_EQ(generate(b, new_struc_place_t(0, 0, 0)).bg, disabled_bgcolor);
  EXPECT_EQ(generate(b, new_struc_place_t(0, 2, 0)).bg, plain_bgcolor);  // no conflict left
}

TEST_F(builder_place, the_master_offset_and_the_array_mark_are_in_the_error_colour) {
  new_struc_t b = three_fields();
  b.master_offset = 8;
  // generate is called directly because the helper would strip the tags under test. The null
  // arguments show that prefix and background are optional.
  std::vector<char *> lines(4, nullptr);
  int lnnum;
  ASSERT_EQ(new_struc_place_t(2, 0, 0).generate(&b, lines.data(), 4, &lnnum, nullptr, nullptr), 1);
  const std::string on_err = {COLOR_ON, char(COLOR_ERROR)},
                    off_err = {COLOR_OFF, char(COLOR_ERROR)};
  EXPECT_EQ(std::string(lines[0]),
            on_err + "00000008" + off_err + ": __int16 field_08" + on_err + "[]" + off_err);
  qfree(lines[0]);
}

TEST_F(builder_place, no_more_lines_than_the_host_allows) {
  new_struc_t b = three_fields();
  // Four scan bases give four markers, which with the candidate's own line make five. A limit of 3
  // cuts the list, since writing more would run past the array the caller supplied.
  for (uint32_t base : {0u, 4u, 8u, 12u}) b.note_access(base, 0);
  EXPECT_EQ(generate(b, new_struc_place_t(0, 2, 0), 16).lines.size(), 5u);
  EXPECT_EQ(generate(b, new_struc_place_t(0, 2, 0), 3).lines.size(), 3u);
  EXPECT_EQ(generate(b, new_struc_place_t(0, 2, 0), 0).lines.size(), 0u);
}

}  // namespace
