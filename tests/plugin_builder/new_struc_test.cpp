// The builder's field model: candidates, the disabled count, conflicts, offset order and clear.
#include <gtest/gtest.h>

#include "builder/new_struc.hpp"

namespace {

// Each test fills a fresh new_struc_t by hand, without a fixture, and reads its public containers
// back. Fields are keyed by byte offset, but toggle_candidate and type_count take a field's
// position in offset order, so a lone field is index 0 whatever its offset. Toggling acts on a
// candidate in place: the list keeps its order, and has_conflict and chosen_type look at what is
// still enabled.
typestring base_type(type_t t) { return typestring(qtype(1, t)); }
const typestring int_t = base_type(BTF_INT);
const typestring char_t = base_type(BTF_CHAR);
const typestring byte_t = base_type(BTF_BYTE);

// Recounts the flags themselves, giving the stored disabled counter something independent to be
// checked against.
int enabled_count(const scan_info_v2_t &f) {
  return int(std::count_if(f.types.begin(), f.types.end(), [](auto &r) { return r.enabled; }));
}

TEST(new_struc, candidates_keep_first_sighting_order_and_no_duplicates) {
  new_struc_t b;
  scan_info_v2_t &f = b.field_at(8);
  EXPECT_TRUE(b.add_candidate(f, int_t));
  EXPECT_TRUE(b.add_candidate(f, char_t));
  EXPECT_FALSE(b.add_candidate(f, int_t));  // the same type seen again adds nothing
  ASSERT_EQ(f.types.size(), 2u);
  EXPECT_EQ(f.types[0].type, int_t);
  EXPECT_EQ(f.types[1].type, char_t);
  // A disabled candidate is still the same candidate.
  ASSERT_TRUE(b.toggle_candidate(0, 0));
  // Had this call appended int again or switched it back on, it would return true or the count
  // below would not be 1.
  EXPECT_FALSE(b.add_candidate(b.field_at(8), int_t));
  EXPECT_EQ(b.field_at(8).disabled, 1);
}

TEST(new_struc, toggling_keeps_disabled_in_step_and_decides_conflict_and_choice) {
  new_struc_t b;
  scan_info_v2_t &f = b.field_at(0);
  b.add_candidate(f, int_t);
  b.add_candidate(f, char_t);
  b.add_candidate(f, byte_t);
  struct step {
    int candidate;
    bool conflict_after;
    bool chosen_after;
    typestring chosen;
  };
  // The rows build on each other: each toggle starts from the state the row before left. After the
  // second row int and char are off, so disabled is 2 of 3. The choice is the first enabled
  // candidate in insertion order, which is why int wins again in the last row although it was
  // re-enabled last.
  const step steps[] = {
      {0, true, true, char_t},   // int off: char and _BYTE still compete
      {1, false, true, byte_t},  // char off: only _BYTE
      {2, false, false, {}},     // all off: nothing to choose
      {2, false, true, byte_t},  // _BYTE on again
      {0, true, true, int_t},    // int on again: it comes first
  };
  EXPECT_TRUE(new_struc_t::has_conflict(f));
  for (const step &s : steps) {
    ASSERT_TRUE(b.toggle_candidate(0, s.candidate));
    const scan_info_v2_t &g = b.fields.at(0);
    EXPECT_EQ(g.disabled, int(g.types.size()) - enabled_count(g));
    EXPECT_EQ(new_struc_t::has_conflict(g), s.conflict_after) << "candidate " << s.candidate;
    typestring chosen;
    EXPECT_EQ(new_struc_t::chosen_type(g, &chosen), s.chosen_after);
    if (s.chosen_after) {
      EXPECT_EQ(chosen, s.chosen);
    }
  }
}

TEST(new_struc, indices_out_of_range_are_refused) {
  new_struc_t b;
  b.add_candidate(b.field_at(4), int_t);
  // The argument is a field index, not the offset 4 used above.
  EXPECT_EQ(b.type_count(0), 1);
  EXPECT_EQ(b.type_count(1), 0);
  EXPECT_EQ(b.type_count(-1), 0);
  EXPECT_FALSE(b.toggle_candidate(1, 0));
  EXPECT_FALSE(b.toggle_candidate(0, 1));
  EXPECT_FALSE(b.toggle_candidate(0, -1));
  // A refused toggle must leave the counter alone too.
  EXPECT_EQ(b.field_at(4).disabled, 0);
}

TEST(new_struc, fields_run_in_unsigned_offset_order) {
  new_struc_t b;
  // uint32_t(-4) is 0xFFFFFFFC; a signed comparison would put it before 0.
  for (uint32_t off : {12u, uint32_t(-4), 0u, 4u}) b.add_candidate(b.field_at(off), int_t);
  std::vector<uint32_t> order;
  for (int i = 0; i < b.field_count(); ++i) order.push_back(b.field_by_index(i)->first);
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 4, 12, uint32_t(-4)}));
  // Four fields have indices 0 to 3, so 4 is the first that yields end().
  EXPECT_EQ(b.field_by_index(4), b.fields.end());
}

TEST(new_struc, last_accessed_keeps_the_highest_offset_per_base) {
  new_struc_t b;
  b.note_access(0, 8);
  // The lower offset arrives second and must not replace the 8.
  b.note_access(0, 4);
  b.note_access(16, 18);
  b.note_access(0, uint32_t(-8));  // wrapped below zero: the highest unsigned value
  EXPECT_EQ(b.last_accessed, (std::map<uint32_t, uint32_t>{{0, uint32_t(-8)}, {16, 18}}));
}

TEST(new_struc, globals_and_locals_have_no_duplicates) {
  new_struc_t b;
  b.add_global(0x403000);
  b.add_global(0x403010);
  b.add_global(0x403000);
  EXPECT_EQ(b.globals, (std::vector<ea_t>{0x403000, 0x403010}));
  const lvar_locator_t esi(LOC_REG | 6, 0x401000);
  b.add_local(0x401000, {0, esi});
  b.add_local(0x401000, {16, esi});  // the same variable at another offset is another pair
  b.add_local(0x401000, {0, esi});
  b.add_local(0x401000, {0, lvar_locator_t(LOC_REG | 6, 0x401004)});
  // Four calls leave three entries: the third repeats the first, while the fourth differs from it
  // in the locator's address alone.
  EXPECT_EQ(b.locals.at(0x401000).size(), 3u);
}

TEST(new_struc, clear_forgets_everything_and_resets_the_master_offset) {
  new_struc_t b;
  b.add_candidate(b.field_at(0), int_t);
  b.master_offset = 8;
  b.note_access(0, 4);
  b.function_offsets[0x401000] = 8;
  b.visited.insert(0x401000);
  b.arguments[0x401000] = {1, 3};
  b.add_global(0x403000);
  b.add_local(0x401000, {0, lvar_locator_t()});
  b.member_types[0] = int_t;
  b.clear();
  EXPECT_TRUE(b.is_empty());
  // is_empty() is not relied on for the rest: the offset and each other container filled above are
  // checked one by one.
  EXPECT_EQ(b.master_offset, 0);
  EXPECT_TRUE(b.last_accessed.empty());
  EXPECT_TRUE(b.function_offsets.empty());
  EXPECT_TRUE(b.visited.empty());
  EXPECT_TRUE(b.arguments.empty());
  EXPECT_TRUE(b.globals.empty());
  EXPECT_TRUE(b.locals.empty());
  EXPECT_TRUE(b.member_types.empty());
}

}  // namespace
