// The comments and types of the members a database file lists land on those members, however
// the file places them: at given offsets, at the end (no offset), in a union (by number),
// and in structures of many members, where the reader finds each new member by its place.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "kernel/database.hpp"
#include "loader.hpp"
#include "struct.hpp"
#include "support/unique_temp_path.hpp"

namespace {

struct member_case {
  const char *label;
  bool is_union;
  bool with_offsets;
  int count;
};

// COUNT dword members m0.., each commented with its own name; in the file in offset order.
std::string structure_file(const member_case &c) {
  std::string members;
  for (int i = 0; i < c.count; ++i) {
    if (i != 0) members += ",";
    members += "{\"name\": \"m" + std::to_string(i) + "\", \"kind\": \"dword\"";
    if (c.with_offsets && !c.is_union) members += ", \"offset\": " + std::to_string(4 * i);
    members += ", \"comment\": \"note m" + std::to_string(i) + "\"";
    members += ", \"repeatable_comment\": \"shared m" + std::to_string(i) + "\"}";
  }
  return std::string("{\"version\": 1, \"structures\": [{\"name\": \"T\"") +
         (c.is_union ? ", \"union\": true" : "") + ", \"members\": [" + members + "]}]}\n";
}

class qdb_member_notes : public ::testing::TestWithParam<member_case> {};

TEST_P(qdb_member_notes, each_member_keeps_its_own_comments) {
  const member_case &c = GetParam();
  std::string path = unique_temp_path("member_notes.qdb");
  std::ofstream(path) << structure_file(c);
  qstring error;
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  struc_t *sptr = get_struc(get_struc_id("T"));
  ASSERT_NE(sptr, nullptr);
  ASSERT_EQ(sptr->memqty, size_t(c.count));
  for (int i = 0; i < c.count; ++i) {
    std::string name = "m" + std::to_string(i);
    const member_t *m = get_member_by_name(sptr, name.c_str());
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->soff, c.is_union ? ea_t(i) : ea_t(4 * i)) << name;
    char cmt[64] = "", rpt[64] = "";
    get_member_cmt(m->id, false, cmt, sizeof(cmt));
    get_member_cmt(m->id, true, rpt, sizeof(rpt));
    EXPECT_EQ(std::string(cmt), "note " + name);
    EXPECT_EQ(std::string(rpt), "shared " + name);
  }
  close_database();
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(placements, qdb_member_notes,
                         ::testing::Values(member_case{"at_offsets", false, true, 3},
                                           member_case{"appended", false, false, 3},
                                           member_case{"union", true, false, 3},
                                           member_case{"many_at_offsets", false, true, 300},
                                           member_case{"many_appended", false, false, 300},
                                           member_case{"many_in_a_union", true, false, 300}),
                         [](const ::testing::TestParamInfo<member_case> &info) {
                           return info.param.label;
                         });

}  // namespace
