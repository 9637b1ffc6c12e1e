// Extract and unpack object on the edges the Structures window can reach: gaps at either end
// of a selection, the cursor inside an embedded member, names all taken, and what a copied
// member keeps.
#include <gtest/gtest.h>

#include <string>

#include "analysis/object_layout.hpp"
#include "analysis/struct_matching.hpp"
#include "support/plugin_fixture.hpp"

namespace {

class ObjectLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thing's layout, which the offsets below rely on: a at 0, in at 4 (x at 4, name at 8), c at
    // 12, padding from 14, d at 16, 20 bytes in total.
    build_database({}, "struct Inner { int x; char *name; };\n"
                       "struct Thing { int a; struct Inner in; short c; int d; };\n");
    // A fatal failure inside a helper returns from that helper alone, so setup has to stop here
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    thing = get_struc(get_struc_id("Thing"));
    ASSERT_NE(thing, nullptr);
  }
  // Looked up from the id at each use, because an index is a position in the list and can shift
  // when structures are added.
  uval_t thing_idx() const { return get_struc_idx(thing->id); }
  static std::string member_type(const struc_t *sptr, ea_t offset) {
    qvector<uchar> type, fields;
    const member_t *m = get_member(sptr, offset);
    if (m == nullptr || !get_member_tinfo(m, &type, &fields)) return "";
    // print_type reads zero-terminated strings. The added zero also gives `fields` valid contents
    // when the type has no field names.
    type.push_back(0);
    fields.push_back(0);
    return print_type(idati, type.data(), nullptr, fields.data()).c_str();
  }
  struc_t *thing = nullptr;
};

TEST_F(ObjectLayout, UnpackReplacesTheMemberByCopiesOfItsMembers) {
  ASSERT_TRUE(unpack_object(thing_idx(), 4));
  ASSERT_NE(get_member(thing, 4), nullptr);
  EXPECT_EQ(get_member_name(get_member(thing, 4)->id), "x");
  EXPECT_EQ(get_member_name(get_member(thing, 8)->id), "name");
  EXPECT_EQ(member_type(thing, 8), "char *");
  // Eight bytes of `in` are replaced by two four-byte members, so c and d need not move.
  EXPECT_EQ(get_struc_size(thing), 20u);
}

TEST_F(ObjectLayout, UnpackInsideTheMemberDoesNothing) {
  EXPECT_FALSE(unpack_object(thing_idx(), 6));
  EXPECT_EQ(get_member_name(get_member(thing, 4)->id), "in");
}

TEST_F(ObjectLayout, ExtractCopiesTypesAndPutsTheObjectRightAfterTheSource) {
  const size_t before = get_struc_qty();
  // The second offset names the last member's start: 12 to 16 takes in c and the whole of d. In
  // the new object they lie at 0 and 4.
  ASSERT_TRUE(extract_object(thing_idx(), 12, 16));
  ASSERT_EQ(get_struc_qty(), before + 1);
  const struc_t *object = get_struc(get_struc_by_idx(thing_idx() + 1));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(get_struc_name(object->id), "Thing_obj_1");
  EXPECT_EQ(member_type(object, 0), "__int16");
  EXPECT_EQ(member_type(object, 4), "int");
  EXPECT_EQ(member_type(thing, 12), "Thing_obj_1");
}

TEST_F(ObjectLayout, ASelectionStartingInAGapMakesNothing) {
  // Without c the bytes from 12 to 16 belong to no member, so the selection has no first member.
  ASSERT_TRUE(del_struc_member(thing, 12));
  const size_t before = get_struc_qty();
  EXPECT_FALSE(extract_object(thing_idx(), 12, 16));
  EXPECT_EQ(get_struc_qty(), before);
  EXPECT_EQ(get_member_name(get_member(thing, 16)->id), "d");
}

TEST_F(ObjectLayout, ASelectionEndingInAGapMatchesNothing) {
  // Removes d, so the selection's last offset, 16, has no member.
  ASSERT_TRUE(del_struc_member(thing, 16));
  EXPECT_FALSE(which_struct_matches(thing_idx(), 0, 16));
}

TEST_F(ObjectLayout, WithEveryNameTakenTheHostNamesTheObject) {
  // Data labels use up the 99 numbered names, so a clash with names outside the structures counts
  // too.
  for (int n = 1; n <= 99; ++n) {
    char name[32];
    qsnprintf(name, sizeof(name), "Thing_obj_%d", n);
    ASSERT_TRUE(set_name(DATA_START + 4 * n, name)) << name;
  }
  ASSERT_TRUE(extract_object(thing_idx(), 12, 16));
  const qstring name = get_struc_name(get_struc_by_idx(thing_idx() + 1));
  // The object is still made, but under a name of another form.
  EXPECT_EQ(name.find("Thing_obj_"), qstring::npos) << name.c_str();
  EXPECT_FALSE(name.empty());
}

}  // namespace
