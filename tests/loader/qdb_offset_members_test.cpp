// A structure member that is an offset counted from another structure: its target and its base
// come from the database file and go back into it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "kernel/database.hpp"
#include "loader.hpp"
#include "struct.hpp"
#include "support/unique_temp_path.hpp"

namespace {

// Loads a structure with two offset members, one counted from another structure and one without a
// base, and checks them before and after a save. The same check runs both times, so the reloaded
// members must match the text here.
const char *offset_members = R"({"version": 1,
  "structures": [
    {"name": "Table", "members": [{"name": "first", "offset": 0, "kind": "dword"}]},
    {"name": "Cursor", "members": [
      {"name": "at", "offset": 0, "kind": "dword", "offset_to": "0x10", "offset_base": "Table"},
      {"name": "plain", "offset": 4, "kind": "dword", "offset_to": "0x20"}]}]
}
)";

// The structure is found by name on each call, since ids from an earlier load need not hold after
// the next one.
opinfo_t member_info(const char *struc, ea_t offset) {
  opinfo_t oi;
  const member_t *m = get_member(get_struc(get_struc_id(struc)), offset);
  EXPECT_NE(m, nullptr);
  if (m != nullptr) {
    EXPECT_TRUE(isOff(m->flag, OPND_ALL));
    EXPECT_TRUE(retrieve_member_info(m, &oi));
  }
  return oi;
}

void expect_members_as_written() {
  opinfo_t based = member_info("Cursor", 0);
  EXPECT_EQ(based.ri.target, 0x10u);
  EXPECT_EQ(based.ri.base, get_struc_id("Table"));
  opinfo_t plain = member_info("Cursor", 4);
  EXPECT_EQ(plain.ri.target, 0x20u);
  // Without "offset_base" the base is 0.
  EXPECT_EQ(plain.ri.base, 0u);
}

}  // namespace

TEST(qdb_offset_members, target_and_base_survive_a_save_and_reload) {
  std::string path = unique_temp_path("offsets.qdb");
  std::ofstream(path) << offset_members;
  qstring error;
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  expect_members_as_written();
  // Saves over the handwritten file, so the second open reads what the saver wrote.
  ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  expect_members_as_written();
  close_database();
  std::remove(path.c_str());
}
