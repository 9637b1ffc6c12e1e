// Pseudocode side files: sections by name, and the malformed ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kernel/database.hpp"
#include "loader.hpp"
#include "loader/pseudo_file.hpp"
#include "support/unique_temp_path.hpp"

// Parses side files of "@@ NAME" sections and checks the text, name and line of each, the messages
// for malformed input, and which files a database may name. The first tests call the parser and
// the file reader directly; the last goes through open_database with symbolic links in a real
// folder.
TEST(pseudo_file, sections_hold_their_text_without_trailing_blank_lines) {
  std::vector<pseudo_section> s;
  qstring error;
  ASSERT_TRUE(parse_pseudo_text(
      "\n@@ f\nint f()\n{\n\n  return 1;\n}\n\n\n@@  _ZN1A1gEv \r\nvoid g()\r\n", &s, &error))
      << error;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].name, "f");
  EXPECT_EQ(s[0].text, "int f()\n{\n\n  return 1;\n}\n");
  EXPECT_EQ(s[0].line, 2);
  EXPECT_EQ(s[1].name, "_ZN1A1gEv");
  // The carriage returns are dropped, as are the spaces around the name.
  EXPECT_EQ(s[1].text, "void g()\n");
}

TEST(pseudo_file, malformed_files_name_the_line) {
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"int f();\n@@ f\n", "line 1: text before the first '@@ NAME' line"},
      {"@@ f\nx\n@@   \n", "line 3: section without a function name"},
      {"@@ f\n@@ g\n@@ f\n", "line 3: second section for f"},
  };
  for (const auto &c : cases) {
    std::vector<pseudo_section> s;
    qstring error;
    EXPECT_FALSE(parse_pseudo_text(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.message);
  }
  std::vector<pseudo_section> s;
  qstring error;
  EXPECT_FALSE(read_pseudo_file("/nonexistent/x.pseudo", &s, &error));
  EXPECT_EQ(error, "/nonexistent/x.pseudo: cannot be read");
  // A device would be read without end.
  EXPECT_FALSE(read_pseudo_file("/dev/zero", &s, &error));
  EXPECT_EQ(error, "/dev/zero: not a regular file");
}

// A database names its side file beside itself; a symbolic link there may lead elsewhere in
// the database's folder, not out of it.
TEST(pseudo_file, a_link_out_of_the_database_folder_is_refused) {
  namespace fs = std::filesystem;
  std::string outside = unique_temp_path("outside"), dir = unique_temp_path("dir");
  fs::remove_all(outside);
  fs::remove_all(dir);
  fs::create_directories(outside);
  fs::create_directories(dir + "/real");
  const char *code = "@@ f\nint f()\n{\n  return 1;\n}\n";
  std::ofstream(outside + "/secret.pseudo") << code;
  std::ofstream(dir + "/real/code.pseudo") << code;
  ASSERT_EQ(symlink((outside + "/secret.pseudo").c_str(), (dir + "/out.pseudo").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/out_dir").c_str()), 0);
  // A relative target is resolved from the link's own folder, so this one stays inside dir.
  ASSERT_EQ(symlink("real/code.pseudo", (dir + "/in.pseudo").c_str()), 0);
  // Rewrites the same db.qdb with another side file on each call. Its function f at 0x1000 is what
  // the "@@ f" section belongs to.
  auto database_naming = [&](const char *side_file) {
    std::string path = dir + "/db.qdb";
    std::ofstream(path) << R"({"version": 1, "segments": [{"start": "0x1000", "end": "0x1010"}],
      "functions": [{"start": "0x1000", "end": "0x1004", "name": "f"}], "pseudocode_file": ")"
                        << side_file << "\"}";
    return path;
  };
  qstring error;
  // Neither name is absolute or contains "..", so only following the links shows that they lead
  // out: the first is itself a link, the second passes through a linked folder.
  for (const char *side_file : {"out.pseudo", "out_dir/secret.pseudo"}) {
    new_database();
    EXPECT_FALSE(open_database(database_naming(side_file).c_str(), &error)) << side_file;
    EXPECT_NE(error.find("leads out of the database's directory"), qstring::npos) << error;
    EXPECT_TRUE(db().pseudocode.empty()) << side_file;
  }
  ASSERT_TRUE(open_database(database_naming("in.pseudo").c_str(), &error)) << error;
  // The text is stored under the function's start address, without the header line.
  EXPECT_EQ(db().pseudocode.at(0x1000), "int f()\n{\n  return 1;\n}\n");
  close_database();
  fs::remove_all(outside);
  fs::remove_all(dir);
}
