// Paths that name no database file: each is refused at once with a message saying what the
// path is, and the open database stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "support/unique_temp_path.hpp"

namespace {

// Feeds open_database a series of paths and checks how it answers. Every test starts with a fresh
// database holding one segment and the name "kept", and expect_refused compares the state after a
// failed open with that start. Paths the tests create go into a list that the destructor deletes,
// after TearDown has closed the database.
class OpenPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    new_database();
    ASSERT_TRUE(add_segm(0x401000, 0x401100, ".text", "CODE", SEGPERM_EXEC));
    ASSERT_TRUE(set_name(0x401000, "kept"));
    before = &db();
  }
  void TearDown() override { close_database(); }

  // The message has to begin with the path, hence the find result of 0. The address of db() shows
  // that no other database object took over, and the lookup of "kept" shows that the old one was
  // not emptied in place.
  void expect_refused(const std::string &path, const char *message) {
    qstring error;
    EXPECT_FALSE(open_database(path.c_str(), &error)) << path;
    EXPECT_NE(error.find(message), qstring::npos) << path << ": " << error;
    EXPECT_EQ(error.find(path), 0u) << "the message names the path: " << error;
    EXPECT_EQ(&db(), before) << path;
    EXPECT_EQ(get_name_ea(BADADDR, "kept"), 0x401000u) << path;
  }

  std::string file_with(const char *stem, const std::string &bytes) {
    std::string path = unique_temp_path(stem);
    // The stream is a temporary, so the file is flushed and closed before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    made.push_back(path);
    return path;
  }

  const database *before = nullptr;
  std::vector<std::string> made;
  // This also runs when an ASSERT ends a test early. std::remove deletes an empty directory as
  // well as files and FIFOs.
  ~OpenPathTest() override {
    for (const std::string &p : made) std::remove(p.c_str());
  }
};

TEST_F(OpenPathTest, WhatIsNoOrdinaryFileIsRefusedWithoutReadingIt) {
  std::string dir = unique_temp_path("dir");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  made.push_back(dir);
  // Nobody writes this FIFO: opening it must neither wait for a writer nor read.
  std::string fifo = unique_temp_path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  made.push_back(fifo);
  struct {
    std::string path;
    const char *message;
  } cases[] = {
      {dir, "is a directory, not a database file"},
      {fifo, "is a FIFO, not a database file"},
      {"/dev/null", "is a device, not a database file"},
      {unique_temp_path("missing.qdb"), "cannot be opened: No such file or directory"},
  };
  for (const auto &c : cases) expect_refused(c.path, c.message);
}

TEST_F(OpenPathTest, AFileThatIsNeitherElfNorJsonSaysSo) {
  const char *message = "not a quillon database or 32-bit ELF file";
  expect_refused(file_with("empty", ""), message);
  expect_refused(file_with("blank", " \n\t\r\n"), message);
  expect_refused(file_with("text", "hello, world\n"), message);
  // The length is given because the first byte is NUL, and without it the string would be empty.
  expect_refused(file_with("binary", std::string("\0\1\2\3\4", 5)), message);
  // Three bytes, one short of the ELF magic. The literal is split because E is a hex digit and
  // would be read as part of the \x7F escape.
  expect_refused(file_with("short", "\x7F"
                                    "EL"),
                 message);
}

TEST_F(OpenPathTest, JsonGoesToTheDatabaseReaderWhereverItStarts) {
  qstring error;
  std::string array = file_with("array.qdb", "\n[1, 2]");
  EXPECT_FALSE(open_database(array.c_str(), &error));
  EXPECT_EQ(error.find("not a quillon database"), qstring::npos) << "the reader's own: " << error;
  // The brace sits at offset 5000, so looking only at the first 4096 bytes would not find it.
  std::string late = file_with("late.qdb", std::string(5000, ' ') + "{\"version\": 1}\n");
  EXPECT_TRUE(open_database(late.c_str(), &error)) << error;
}

TEST_F(OpenPathTest, AnUnreadableFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string path = file_with("locked.qdb", "{\"version\": 1}\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  expect_refused(path, "cannot be opened: Permission denied");
}

}  // namespace
