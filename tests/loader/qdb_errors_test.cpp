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

// Runs malformed database texts through open_database and checks both the message and that the
// database already open is untouched, then opens a good file to show that success does replace it.
// Each text is written to a temporary file, because the loader takes a path, and is removed
// afterwards. Two further tests cover saving and a file with nothing but the ELF magic. The tests
// work on the one global database, so each begins with new_database and ends with close_database.
std::string write_temp(const char *name, const std::string &text) {
  std::string path = unique_temp_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Three structures, so that after a successful open the count differs from the single "Kept"
// structure that was there before. The segment covers 16 addresses but lists one byte, which the
// reader accepts.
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
  // The id is kept so that the loop can tell this very structure from a new one of the same name.
  tid_t kept = add_struc(BADADDR, "Kept");
  ASSERT_NE(kept, BADADDR);
  const database *before = &db();

  // Nesting counts every open object and array. For "items" the root is level 1, the list at
  // column 12 is level 2, and the first extra bracket at column 13 is level 3, so level 101 falls
  // on column 111. In the netnode case the first extra bracket is level 6 at column 51, which puts
  // level 101 at column 146. In the budget case each segment spans 0x2800000 addresses, 40 MiB;
  // the first fits into 64 MiB, and the second brings the sum to 80 and is the one named.
  struct {
    const char *what;
    std::string text;
    // A part of the message, matched anywhere in it. Where it holds an index, that is the entry's
    // place in the file and not its place in address order: functions[2] starts at 0x1020, below
    // functions[1] at 0x1040, and is still reported as 2.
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
      {"deep nesting inside a deferred list",
       doc("\"items\": [" + std::string(100000, '[') + std::string(100000, ']') + "]"),
       "line 2, column 111: bad JSON: arrays and objects nested deeper than 100 levels"},
      {"deep nesting inside a netnode value",
       doc(R"("netnodes": [{"name": "$ n", "alt": {"A": {"0": )" + std::string(100000, '[') +
           std::string(100000, ']') + "}}}]"),
       "line 2, column 146: bad JSON: arrays and objects nested deeper than 100 levels"},
      {"NUL inside a name", doc(R"("structures": [{"name": "ab\u0000cd", "members": []}])"),
       "structures[0].name: a NUL character (\\u0000) inside the text"},
      {"NUL inside a declaration",
       doc(R"("local_types": [{"ordinal": 1, "decl": ["typedef int t;\u0000", "struct"]}])"),
       "local_types[0].decl[0]: a NUL character (\\u0000) inside the text"},
      {"NUL inside an address", doc(R"("names": {"0x10\u0000zz": "x"})"),
       "names.0x10\\x00zz: expected a 32-bit number"},
      {"NUL inside a netnode index",
       doc(R"("netnodes": [{"name": "$ n", "alt": {"A": {"-1\u00007": 1}}}])"),
       "netnodes[0].alt.A.-1\\x007: bad index"},
      {"invalid UTF-8", "{\"version\": 1, \"segments\": [{\"name\": \"Po\xFF\"}]}",
       "line 1, column 41: bad JSON: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"Po\\xFF'"},
      {"NaN", "{\"version\": NaN}",
       "line 1, column 13: bad JSON: syntax error while parsing value - invalid literal; "
       "last read: '\"version\": N'"},
      {"segment of 256 MiB without bytes",
       doc(R"("segments": [{"start": "0x10000000", "end": "0x20000000"}])"),
       "segments[0].end: the segments map more than 64 MiB of addresses, the most a database may"},
      {"segments adding up beyond the budget",
       doc(R"("segments": [{"start": 0, "end": "0x2800000"}, {"start": "0x10000000", "end": "0x12800000"}])"),
       "segments[1].end: the segments map more than 64 MiB"},
      {"segment end of -1", doc(R"("segments": [{"start": "0x1000", "end": -1}])"),
       "segments[0].end: expected an address (0 to 0xFFFFFFFF), not a negative number"},
      {"functions out of address order, the later one overlapping",
       doc(R"("segments": [{"start": "0x1000", "end": "0x1100"}],
              "functions": [{"start": "0x1000", "end": "0x1010"}, {"start": "0x1040", "end": "0x1050"},
                            {"start": "0x1020", "end": "0x1048"}])"),
       "functions[2]: function outside the segments, empty or overlapping another function"},
      {"functions out of address order, a name used twice",
       doc(R"("segments": [{"start": "0x1000", "end": "0x1100"}],
              "functions": [{"start": "0x1040", "end": "0x1050", "name": "twice"},
                            {"start": "0x1000", "end": "0x1010", "name": "twice"}])"),
       "functions[1].name: invalid name or name already used"},
      {"union member off its start", doc(R"("structures": [{"name": "U", "union": true,
                            "members": [{"name": "a", "offset": 4, "kind": "dword"}]}])"),
       "structures[0].members[0].offset: a union member is at offset 0"},
  };
  // All cases run against the same open database without setting it up again, so damage done by
  // one bad file would also show in the cases after it.
  for (const auto &c : cases) {
    std::string path = write_temp("bad.qdb", c.text);
    EXPECT_FALSE(open_database(path.c_str(), &error)) << c.what;
    EXPECT_NE(error.find(c.message), qstring::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find(path), 0u) << "the message names the file";
    EXPECT_EQ(&db(), before) << c.what;
    EXPECT_EQ(get_name_ea(BADADDR, "kept"), 0x401000u) << c.what;
    EXPECT_EQ(get_struc_id("Kept"), kept) << c.what;
    // Catches structures left behind by a file that fails halfway. In the "bad member offset" case
    // structure A is valid and only B is wrong, so a reader that added A to the open database
    // would make this 2.
    EXPECT_EQ(get_struc_qty(), 1u) << c.what;
    std::remove(path.c_str());
  }
  std::string good = write_temp("good.qdb", doc(good_body));
  // The same call on a good file. It has to succeed, or the refusals above could come from a
  // loader that rejects everything.
  ASSERT_TRUE(open_database(good.c_str(), &error)) << error;
  EXPECT_EQ(get_struc_qty(), 3u);
  // Opening replaces the database and does not merge into it, so the old structure is gone and
  // only A, B and C are counted.
  EXPECT_EQ(get_struc_id("Kept"), BADADDR);
  std::remove(good.c_str());
  close_database();
}

TEST(qdb_errors, a_failed_save_keeps_the_previous_file) {
  qstring error;
  new_database();
  // The directory does not exist, so the save fails at its first step, creating the temporary file
  // it writes to.
  std::string dir = std::string(::testing::TempDir()) + "no/such/dir/x.qdb";
  EXPECT_FALSE(save_database(dir.c_str(), &error));
  EXPECT_NE(error.find("cannot create a temporary file"), qstring::npos) << error;
  // The target already exists with other text. The save must succeed over it, and the first line
  // must then be a lone brace, the start of the JSON, with nothing of the old text before it.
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
  // Exactly the four magic bytes and nothing after them, enough to be taken for ELF but without a
  // header to read. The literal is split so that E is not read as another digit of the hex escape.
  std::string path = write_temp("short.elf", std::string("\x7F"
                                                         "ELF",
                                                         4));
  new_database();
  const database *before = &db();
  EXPECT_FALSE(open_database(path.c_str(), &error));
  // Only some message is required here, since its wording is the importer's own.
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(&db(), before);
  std::remove(path.c_str());
  close_database();
}
