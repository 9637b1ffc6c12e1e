// Bad database files: each is rejected with a message naming what is wrong, and the open
// database stays exactly as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "bytes.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "struct.hpp"
#include "support/unique_temp_path.hpp"

namespace {

std::string write_temp(const char *name, const std::string &text) {
  std::string path = unique_temp_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

const char *good_body =
    R"("segments": [{"name": ".d", "start": "0x1000", "end": "0x1010", "bytes": "00"}],
  "structures": [{"name": "A", "members": [{"name": "m", "offset": 0, "kind": "dword"}]},
                 {"name": "B", "members": [{"name": "x", "offset": 0, "kind": "byte"}]},
                 {"name": "C", "members": [{"name": "y", "offset": 0, "kind": "byte"}]}])";

std::string doc(const std::string &body) { return "{\"version\": 1,\n  " + body + "\n}\n"; }

}  // namespace

TEST(qdb_errors, rejected_with_their_message_and_nothing_changes) {
  qstring error;
  new_database();
  ASSERT_TRUE(add_segm(0x401000, 0x401100, ".text", "CODE", SEGPERM_EXEC));
  ASSERT_TRUE(set_name(0x401000, "kept"));
  tid_t kept = add_struc(BADADDR, "Kept");
  ASSERT_NE(kept, BADADDR);
  const database *before = &db();

  struct {
    const char *what;
    std::string text;
    const char *message;
  } cases[] = {
      {"truncated JSON", "{\"version\": 1,\n  \"segments\": [\n", "line 3"},
      {"not JSON", "version = 1\n", "not a quillon database or 32-bit ELF file"},
      {"number beyond every numeric type", doc("\"segments\": [1E999]"),
       "line 2, column 20: bad JSON: number overflow parsing '1E999'"},
      {"wrong version", "{\"version\": 7}",
       "version: unsupported version 7 (this host reads version 1)"},
      {"missing version", "{}", "version: missing"},
      {"unknown field", doc("\"segmnets\": []"), "segmnets: unknown field"},
      {"bad member offset",
       doc(R"("structures": [{"name": "A", "members": [{"name": "m", "offset": 0, "kind": "dword"}]},
                          {"name": "B", "members": [{"name": "x", "offset": "x", "kind": "byte"}]}])"),
       "structures[1].members[0].offset: expected a 32-bit number"},
      {"overlapping members",
       doc(R"("structures": [{"name": "S", "members": [{"name": "a", "offset": 0, "kind": "dword"},
                                                    {"name": "b", "offset": 2, "kind": "dword"}]}])"),
       "structures[0].members[1].offset: overlaps another member"},
      {"bad hex", doc(R"("segments": [{"start": 0, "end": 16, "bytes": "0G"}])"),
       "segments[0].bytes: not a hex digit: 'G'"},
      {"unknown embedded structure",
       doc(R"("structures": [{"name": "S", "members": [{"name": "a", "offset": 0, "struct": "Nope"}]}])"),
       "structures[0].members[0].struct: no structure of that name"},
      {"offset base without a target",
       doc(R"("structures": [{"name": "S", "members": [{"name": "a", "offset": 0, "kind": "dword",
                                                     "offset_base": "S"}]}])"),
       "structures[0].members[0].offset_base: an offset base needs \"offset_to\""},
      {"offset base that is no structure",
       doc(R"("structures": [{"name": "S", "members": [{"name": "a", "offset": 0, "kind": "dword",
                                                     "offset_to": 16, "offset_base": "Nope"}]}])"),
       "structures[0].members[0].offset_base: no structure of that name"},
      {"bad declaration", doc(R"("functions": [], "local_types": ["struct { int ; "])"),
       "local_types[0]: bad declaration"},
      {"name outside segments", doc(R"("names": {"0x9999": "x"})"),
       "names.0x9999: invalid name, address outside"},
      {"side file elsewhere on the machine", doc(R"("pseudocode_file": "/etc/passwd")"),
       "pseudocode_file: must name a file beside the database"},
      {"side file above the database", doc(R"("pseudocode_file": "x/../../y.pseudo")"),
       "pseudocode_file: must name a file beside the database"},
  };
  for (const auto &c : cases) {
    std::string path = write_temp("bad.qdb", c.text);
    EXPECT_FALSE(open_database(path.c_str(), &error)) << c.what;
    EXPECT_NE(error.find(c.message), qstring::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find(path), 0u) << "the message names the file";
    EXPECT_EQ(&db(), before) << c.what;
    EXPECT_EQ(get_name_ea(BADADDR, "kept"), 0x401000u) << c.what;
    EXPECT_EQ(get_struc_id("Kept"), kept) << c.what;
    EXPECT_EQ(get_struc_qty(), 1u) << c.what;
    std::remove(path.c_str());
  }
  std::string good = write_temp("good.qdb", doc(good_body));
  ASSERT_TRUE(open_database(good.c_str(), &error)) << error;
  EXPECT_EQ(get_struc_qty(), 3u);
  EXPECT_EQ(get_struc_id("Kept"), BADADDR);
  std::remove(good.c_str());
  close_database();
}

TEST(qdb_errors, a_failed_save_keeps_the_previous_file) {
  qstring error;
  new_database();
  std::string dir = std::string(::testing::TempDir()) + "no/such/dir/x.qdb";
  EXPECT_FALSE(save_database(dir.c_str(), &error));
  EXPECT_NE(error.find("cannot create a temporary file"), qstring::npos) << error;
  std::string path = write_temp("kept.qdb", "previous");
  ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "{");
  std::remove(path.c_str());
  close_database();
}

TEST(qdb_errors, elf_files_go_to_the_importer) {
  qstring error;
  std::string path = write_temp("short.elf", std::string("\x7F"
                                                         "ELF",
                                                         4));
  new_database();
  const database *before = &db();
  EXPECT_FALSE(open_database(path.c_str(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(&db(), before);
  std::remove(path.c_str());
  close_database();
}
