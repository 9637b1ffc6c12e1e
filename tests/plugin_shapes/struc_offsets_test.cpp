// Where members start, looking into embedded structures: the member at an offset, its dotted
// path, and whether one structure's layout lies inside another.
#include <gtest/gtest.h>

#include <string>

#include "analysis/struc_offsets.hpp"
#include "support/plugin_fixture.hpp"

namespace {

// Checks three queries on structure offsets against one set of C layouts: whether a member starts
// at an offset, the dotted path to it, and whether one structure's members fit inside another from
// a base. SetUp rebuilds the database from these declarations before each test, and the tests find
// the structures by name. With 4-byte ints, LNested has b at 4, in at 8 and in.f at 12; the 2-byte
// packing puts q at 4 in M6 and at 2 in N6.
const char *const layouts = "struct L4 { int a; int b; int c; int d; };\n"
                            "struct L16 { char blob[16]; };\n"
                            "struct L12 { int a; int b; int c; };\n"
                            "struct Inner { int x; int f; };\n"
                            "struct LNested { int a; int b; struct Inner in; };\n"
                            "struct Outer { int a; struct Inner in; };\n"
                            "union U { int a; char b[16]; };\n"
                            "struct S { int h; int i; int j; short k; short l; };\n"
                            "#pragma pack(push, 2)\n"
                            "struct M6 { int p; short q; };\n"
                            "struct N6 { short p; int q; };\n"
                            "#pragma pack(pop)\n";

class StrucOffsets : public ::testing::Test {
 protected:
  void SetUp() override {
    build_database({}, layouts);
    ASSERT_FALSE(HasFatalFailure());
  }
  static struc_t *named(const char *name) { return get_struc(get_struc_id(name)); }
};

TEST_F(StrucOffsets, MemberStartsLookIntoEmbeddedStructures) {
  struct row_t {
    const char *struc;
    uval_t offset;
    bool starts;
  };
  // The shape {0, 4, 12} against the layouts: L4 and LNested have it, L16 and L12 do not.
  const row_t rows[] = {
      {"L4", 0, true},        {"L4", 4, true},        {"L4", 12, true},      {"L4", 2, false},
      {"L16", 4, false},      {"L12", 12, false},     {"LNested", 12, true}, {"LNested", 8, true},
      {"LNested", 10, false}, {"LNested", 16, false}, {"Outer", 12, false},
  };
  // Outer is 4 + 8 = 12 bytes long, so its offset 12 is one past the end and starts nothing; L16
  // fails at 4 because blob is one member starting at 0.
  for (const row_t &r : rows)
    EXPECT_EQ(struc_member_at(named(r.struc), r.offset), r.starts) << r.struc << " " << r.offset;
}

TEST_F(StrucOffsets, TheMemberGivenIsTheStructuresOwn) {
  member_t *m = nullptr;
  ASSERT_TRUE(struc_member_at(named("LNested"), 8, &m));
  EXPECT_EQ(get_member_name(m->id), "in");
  m = nullptr;
  // At 12 only Inner's f starts, so the call succeeds but gives no member of LNested.
  ASSERT_TRUE(struc_member_at(named("LNested"), 12, &m));
  EXPECT_EQ(m, nullptr);
}

TEST_F(StrucOffsets, PathsNameTheStructuresOnTheWay) {
  struct row_t {
    const char *struc;
    uval_t offset;
    const char *path;
  };
  // An embedded structure passed through shows its type name, Inner; when the offset is its own
  // start, the path ends with the member name, in.
  const row_t rows[] = {
      {"Outer", 8, "Outer.Inner.f"}, {"Outer", 4, "Outer.in"}, {"LNested", 12, "LNested.Inner.f"},
      {"L4", 2, "unchanged"},        {"L4", 99, "unchanged"},
  };
  for (const row_t &r : rows) {
    char buf[64];
    // The preset text shows that an offset where no member starts leaves the buffer as it was.
    qstrncpy(buf, "unchanged", sizeof(buf));
    struc_member_path_at(named(r.struc), r.offset, buf, sizeof(buf));
    EXPECT_STREQ(buf, r.path) << r.struc << " " << r.offset;
  }
}

TEST_F(StrucOffsets, APathLongerThanTheBufferIsCut) {
  char buf[8];
  struc_member_path_at(named("Outer"), 8, buf, sizeof(buf));
  EXPECT_LT(strlen(buf), sizeof(buf));
  EXPECT_EQ(std::string("Outer.Inner.f").find(buf), 0u);
}

TEST_F(StrucOffsets, FitsComparesStartsAndSizesFromTheBase) {
  // S's members at 8 (4 bytes) and 12 (2 bytes) are M6's layout, not N6's.
  EXPECT_TRUE(struc_fits_at(named("S"), 8, named("M6")));
  EXPECT_FALSE(struc_fits_at(named("S"), 8, named("N6")));
  // From 4, M6's p matches i, but its 2-byte q meets the 4-byte j at 8.
  EXPECT_FALSE(struc_fits_at(named("S"), 4, named("M6")));
  EXPECT_TRUE(struc_fits_at(named("L4"), 0, named("L12")));
}

TEST_F(StrucOffsets, ACandidateWithNothingAtItsStartFitsAnywhere) {
  struc_t *g6 = get_struc(add_struc(BADADDR, "G6"));
  ASSERT_NE(g6, nullptr);
  // The only member is a word at 2, which leaves a gap at G6's offset 0. From base 3 it falls on
  // 5, inside blob, and the fit is still expected.
  ASSERT_EQ(add_struc_member(g6, "r", 2, wordflag(), nullptr, 2), STRUC_ERROR_MEMBER_OK);
  EXPECT_TRUE(struc_fits_at(named("L16"), 3, g6));
}

TEST_F(StrucOffsets, UnionMembersAllStartAtZero) {
  const struc_t *u = named("U");
  ASSERT_NE(u, nullptr);
  member_t *m = nullptr;
  ASSERT_TRUE(struc_member_at(u, 0, &m));
  EXPECT_EQ(member_start(m), 0u);
  ASSERT_EQ(u->memqty, 2u);
  EXPECT_EQ(member_start(&u->members[1]), 0u);
  EXPECT_EQ(member_size(&u->members[1]), 16u);
}

}  // namespace
