// The database hook marks the structure references index stale on member edits of ordinary
// structures only: renames and frame members leave it current.
#include <gtest/gtest.h>

#include "analysis/references_index.hpp"
#include "core/notifications.hpp"
#include "funcs.hpp"
#include "struct.hpp"
#include "support/two_segment_database.hpp"

namespace {

class ReferencesStaleTest : public two_segment_database_test {
 protected:
  void SetUp() override {
    two_segment_database_test::SetUp();
    point = add_struc(BADADDR, "Point");
    ASSERT_NE(point, BADADDR);
    ASSERT_EQ(add_struc_member(get_struc(point), "x", 0, dwrdflag(), nullptr, 4),
              STRUC_ERROR_MEMBER_OK);
    ASSERT_TRUE(add_func(TEXT_START, TEXT_START + 16));
    hook_to_notification_point(HT_IDB, idb_notification_callback, nullptr);
  }
  void TearDown() override {
    unhook_from_notification_point(HT_IDB, idb_notification_callback, nullptr);
    two_segment_database_test::TearDown();
  }
  tid_t point = BADADDR;
};

// The mark is never cleared until the index is rebuilt, so the edits that must leave it
// current come first, and the one that makes it stale last.
TEST_F(ReferencesStaleTest, OnlyMemberEditsOfOrdinaryStructuresMakeTheIndexStale) {
  ASSERT_FALSE(references_are_stale()) << "the index starts current";

  ASSERT_TRUE(set_member_name(get_struc(point), 0, "left"));
  EXPECT_FALSE(references_are_stale()) << "a rename";

  func_t *f = get_func(TEXT_START);
  ASSERT_NE(f, nullptr);
  struc_t *frame = get_struc(add_frame(f, 0));
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(add_struc_member(frame, "saved", 0, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
  EXPECT_FALSE(references_are_stale()) << "a member of a function's frame";

  ASSERT_EQ(add_struc_member(get_struc(point), "y", 4, dwrdflag(), nullptr, 4),
            STRUC_ERROR_MEMBER_OK);
  EXPECT_TRUE(references_are_stale()) << "a member added to an ordinary structure";
}

}  // namespace
