// The index of member names against a plain map doing the same adds, renames (new ids) and
// removals: removals pull later slots back over the gap, and a wrong pull loses a name that
// is still there or finds one that is gone, which only a long mixed run over a crowded table
// shows.
#include "kernel/member_name_index.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

TEST(MemberNameIndex, FindsWhatWasGivenAndNothingElse) {
  member_name_index index;
  EXPECT_EQ(index.find("a"), BADADDR);
  index.assign("a", 1);
  index.assign("b", 2);
  index.assign("a", 3);  // a new id for a name already there
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index.find("a"), 3u);
  EXPECT_EQ(index.find("b"), 2u);
  EXPECT_EQ(index.find(""), BADADDR);
  index.erase("a");
  index.erase("missing");
  EXPECT_EQ(index.find("a"), BADADDR);
  EXPECT_EQ(index.find("b"), 2u);
  EXPECT_EQ(index.size(), 1u);
}

TEST(MemberNameIndex, FollowsAMapThroughMixedChanges) {
  struct run {
    size_t pool;  // distinct names the changes pick from
    int changes;
    int erase_share;  // in 100ths
    size_t reserved;
  };
  const run runs[] = {
      {40, 4000, 50, 0},        // a small table, crowded and emptied again and again
      {5000, 30000, 30, 0},     // growth while names come and go
      {5000, 30000, 70, 6000},  // mostly removals from a reserved table
  };
  for (const run &r : runs) {
    SCOPED_TRACE(r.pool);
    std::mt19937 random(7);
    member_name_index index;
    index.reserve(r.reserved);
    std::map<std::string, tid_t> model;
    for (int c = 0; c < r.changes; ++c) {
      std::string name = "field_" + std::to_string(random() % r.pool);
      if (int(random() % 100) < r.erase_share) {
        index.erase(name);
        model.erase(name);
      } else {
        index.assign(name, tid_t(c));
        model[name] = tid_t(c);
      }
      if (c % 997 != 0) continue;
      ASSERT_EQ(index.size(), model.size());
      for (size_t n = 0; n < r.pool; ++n) {
        std::string probe = "field_" + std::to_string(n);
        auto it = model.find(probe);
        ASSERT_EQ(index.find(probe), it == model.end() ? BADADDR : it->second) << probe;
      }
    }
    for (const auto &[name, id] : model) ASSERT_EQ(index.find(name), id) << name;
    EXPECT_EQ(index.size(), model.size());
  }
}

}  // namespace
