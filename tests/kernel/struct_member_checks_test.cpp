// The checks of adding, renaming and retyping a member, in structures of a few members and of
// many: a taken name, an occupied offset and a size that does not fit give the same answers
// however large the structure has grown, and a union's size follows every change of its
// members.
#include <string>

#include "kernel_fixture.hpp"
#include "struct.hpp"
#include "typeinf.hpp"

namespace {

// `filler` dword members "f0", "f1", … at 0x1000, 0x1004, … ahead of the members under test,
// which sit below 0x1000 (a few members, or enough that names are no longer checked by a walk).
struc_t *structure_with(int filler) {
  struc_t *s = get_struc(add_struc(BADADDR, "S"));
  for (int i = 0; i < filler; ++i)
    EXPECT_EQ(add_struc_member(s, ("f" + std::to_string(i)).c_str(), 0x1000 + ea_t(i) * 4,
                               dwrdflag(), nullptr, 4),
              STRUC_ERROR_MEMBER_OK);
  return s;
}

struc_error_t add(struc_t *s, const char *name, ea_t off, asize_t size) {
  return add_struc_member(s, name, off, byteflag(), nullptr, size);
}

class member_checks_test : public kernel_test, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(member_checks_test, adding_refuses_taken_names_and_occupied_bytes) {
  struc_t *s = structure_with(GetParam());
  // a@0x10..0x14, b@0x20..0x28, c@0x28..0x2C: a gap before a, between a and b, none between
  // b and c.
  ASSERT_EQ(add(s, "a", 0x10, 4), STRUC_ERROR_MEMBER_OK);
  ASSERT_EQ(add(s, "b", 0x20, 8), STRUC_ERROR_MEMBER_OK);
  ASSERT_EQ(add(s, "c", 0x28, 4), STRUC_ERROR_MEMBER_OK);
  struct {
    const char *name;
    ea_t off;
    asize_t size;
    struc_error_t result;
  } cases[] = {
      {"x", 0x10, 1, STRUC_ERROR_MEMBER_OFFSET},     // at a's start
      {"x", 0x13, 1, STRUC_ERROR_MEMBER_OFFSET},     // a's last byte
      {"x", 0x0C, 8, STRUC_ERROR_MEMBER_OFFSET},     // from the gap into a
      {"x", 0x0C, 0x30, STRUC_ERROR_MEMBER_OFFSET},  // over a, b and c
      {"x", 0x14, 0x0D, STRUC_ERROR_MEMBER_OFFSET},  // runs one byte into b
      {"x", 0x24, 8, STRUC_ERROR_MEMBER_OFFSET},     // from inside b into c
      {"x", 0x2B, 4, STRUC_ERROR_MEMBER_OFFSET},     // from c's last byte on
      {"x", 0x28, 1, STRUC_ERROR_MEMBER_OFFSET},     // at c's start
      {"b", 0x40, 4, STRUC_ERROR_MEMBER_NAME},
      {"bad name", 0x40, 4, STRUC_ERROR_MEMBER_NAME},
      {"x", 0xFFFFFFF0, 0x20, STRUC_ERROR_MEMBER_SIZE},
      {"x", 0x14, 0x0C, STRUC_ERROR_MEMBER_OK},  // the whole gap between a and b
      {"x", 0x0C, 1, STRUC_ERROR_MEMBER_NAME},   // x is taken now
      {"y", 0x0C, 4, STRUC_ERROR_MEMBER_OK},     // the gap before a
  };
  for (const auto &c : cases)
    EXPECT_EQ(add(s, c.name, c.off, c.size), c.result)
        << c.name << " at 0x" << std::hex << c.off << " size 0x" << c.size;
  const bool filler = GetParam() > 0;
  EXPECT_EQ(add(s, "f0", 0x40, 4), filler ? STRUC_ERROR_MEMBER_NAME : STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(add(s, "z", 0xFFC, 8), filler ? STRUC_ERROR_MEMBER_OFFSET : STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(get_member_name(get_member(s, 0x14)->id), "x");
  EXPECT_EQ(get_member_name(get_member(s, 0x0C)->id), "y");
}

TEST_P(member_checks_test, renamed_and_deleted_names_are_free_again) {
  struc_t *s = structure_with(GetParam());
  ASSERT_EQ(add(s, "a", 0, 4), STRUC_ERROR_MEMBER_OK);
  ASSERT_EQ(add(s, "b", 4, 4), STRUC_ERROR_MEMBER_OK);
  EXPECT_FALSE(set_member_name(s, 0, "b")) << "taken by another member";
  EXPECT_TRUE(set_member_name(s, 0, "a")) << "a member keeps its own name";
  ASSERT_TRUE(set_member_name(s, 0, "renamed"));
  EXPECT_EQ(add(s, "renamed", 8, 4), STRUC_ERROR_MEMBER_NAME);
  EXPECT_EQ(add(s, "a", 8, 4), STRUC_ERROR_MEMBER_OK) << "the old name is free";
  ASSERT_TRUE(del_struc_member(s, 4));
  EXPECT_EQ(add(s, "b", 12, 4), STRUC_ERROR_MEMBER_OK) << "a deleted member's name is free";
  EXPECT_FALSE(set_member_name(s, 0, "b"));
  ASSERT_TRUE(del_struc_members(s, 0, 16));
  EXPECT_EQ(add(s, "renamed", 0, 4), STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(add(s, "b", 4, 4), STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(get_member_by_name(s, "b"), get_member(s, 4));
}

TEST_P(member_checks_test, retyping_may_not_run_into_the_next_member) {
  struc_t *s = structure_with(GetParam());
  ASSERT_EQ(add(s, "a", 0, 4), STRUC_ERROR_MEMBER_OK);
  ASSERT_EQ(add(s, "b", 8, 4), STRUC_ERROR_MEMBER_OK);
  struct {
    ea_t off;
    asize_t size;
    bool done;
  } cases[] = {
      {0, 9, false},                 // into b
      {0, 8, true},                  // up to b
      {0, 2, true},                  // shorter
      {8, 0x1000, GetParam() == 0},  // into the filler, if any
  };
  for (const auto &c : cases)
    EXPECT_EQ(set_member_type(s, c.off, byteflag(), nullptr, c.size), c.done)
        << std::hex << c.off << " to size 0x" << c.size;
  EXPECT_EQ(get_member_size(get_member(s, 0)), 2u);
}

INSTANTIATE_TEST_SUITE_P(few_and_many_members, member_checks_test, ::testing::Values(0, 40));

using union_size_test = kernel_test;

TEST_F(union_size_test, follows_every_change_of_its_members) {
  struc_t *u = get_struc(add_struc(BADADDR, "U", true));
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(add(u, ("m" + std::to_string(i)).c_str(), 0, asize_t(i % 7 + 1)),
              STRUC_ERROR_MEMBER_OK);
  ASSERT_EQ(get_struc_size(u), 7u);
  ASSERT_EQ(add(u, "wide", 0, 12), STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(get_struc_size(u), 12u) << "a longer member";
  ASSERT_TRUE(set_member_type(u, 40, byteflag(), nullptr, 3));
  EXPECT_EQ(get_struc_size(u), 7u) << "the longest member shortened";
  ASSERT_TRUE(set_member_type(u, 0, byteflag(), nullptr, 9));
  EXPECT_EQ(get_struc_size(u), 9u) << "another lengthened";
  ASSERT_TRUE(del_struc_member(u, 0));
  EXPECT_EQ(get_struc_size(u), 7u) << "the longest deleted";
  qtype type, fields;
  ASSERT_TRUE(parse_decl(idati, "char t[20];", nullptr, &type, &fields, PT_VAR));
  ASSERT_TRUE(set_member_tinfo(idati, u, get_member(u, 3), 0, type.c_str(), fields.c_str(), 0));
  EXPECT_EQ(get_struc_size(u), 20u) << "retyped through its type";
  ASSERT_TRUE(del_struc_members(u, 0, 41));
  EXPECT_EQ(get_struc_size(u), 0u);
}
