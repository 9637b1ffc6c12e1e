// Edits after which a saved database must open again as it was saved: each case opens a
// database, edits it, saves, reopens and checks what the edit made.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "kernel/database.hpp"
#include "loader.hpp"
#include "struct.hpp"
#include "support/unique_temp_path.hpp"

namespace {

const std::string sample_path = std::string(QUILLON_SOURCE_DIR) + "/sample/sample.qdb";

std::string write_temp(const char *name, const std::string &text) {
  std::string path = unique_temp_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A structure whose id is the last number of the netnode space, and a counter past it.
const char *netnode_space_end = R"({"version": 1,
  "structures": [{"name": "Last", "id": "0xFFFFFFFE",
                  "members": [{"name": "m", "offset": 0, "kind": "dword"}]}],
  "next_node": "0xFFFFFFFF"
}
)";

}  // namespace

TEST(qdb_reopen, what_an_edit_made_survives_save_and_reopen) {
  struct {
    const char *what;
    std::string source;
    std::function<void()> edit;
    std::function<void()> check;
  } cases[] = {
      {"growing a structure another embeds", sample_path,
       [] {
         ASSERT_EQ(
             add_struc_member(get_struc(get_struc_id("Point")), "z", 8, dwrdflag(), nullptr, 4),
             STRUC_ERROR_MEMBER_OK);
       },
       [] {
         EXPECT_EQ(get_struc_size(get_struc_id("Point")), 0xCu);
         EXPECT_EQ(get_struc_size(get_struc_id("Rect")), 0x1Cu);
         EXPECT_EQ(get_member_size(get_member(get_struc(get_struc_id("Rect")), 0x10)), 0xCu);
       }},
      {"new structures after a counter at the end of the netnode space",
       write_temp("space_end.qdb", netnode_space_end),
       [] {
         tid_t id = add_struc(BADADDR, "Fresh");
         ASSERT_NE(id, BADADDR);
         EXPECT_GE(id, FIRST_NODE_NUMBER) << "never an address";
         ASSERT_EQ(add_struc_member(get_struc(id), "f", 0, dwrdflag(), nullptr, 4),
                   STRUC_ERROR_MEMBER_OK);
         EXPECT_GE(get_struc(id)->members[0].id, FIRST_NODE_NUMBER);
       },
       [] {
         tid_t fresh = get_struc_id("Fresh"), last = get_struc_id("Last");
         EXPECT_GE(fresh, FIRST_NODE_NUMBER);
         EXPECT_NE(fresh, BADADDR);
         EXPECT_EQ(last, 0xFFFFFFFEu);
         ASSERT_NE(get_struc(fresh), nullptr);
         EXPECT_EQ(get_struc(fresh)->memqty, 1u);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    qstring error;
    ASSERT_TRUE(open_database(c.source.c_str(), &error)) << error;
    c.edit();
    const std::string saved = unique_temp_path("saved.qdb");
    ASSERT_TRUE(save_database(saved.c_str(), &error)) << error;
    close_database();
    ASSERT_TRUE(open_database(saved.c_str(), &error)) << error;
    c.check();
    close_database();
    std::remove(saved.c_str());
    if (c.source != sample_path) std::remove(c.source.c_str());
  }
}
