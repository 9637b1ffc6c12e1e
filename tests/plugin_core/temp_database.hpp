// A database file a test writes from its text and opens. ctest runs every test in its own
// process, often several at once and from several build trees, so the file's name carries
// the test and the process: two tests never write, open or remove each other's file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/sdk.hpp"

class temp_database_file {
 public:
  temp_database_file() {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = testing::TempDir() + "/quillon_" + test->test_suite_name() + "_" + test->name() +
            "_" + std::to_string(getpid()) + ".qdb";
  }
  ~temp_database_file() { std::remove(path_.c_str()); }
  temp_database_file(const temp_database_file &) = delete;
  temp_database_file &operator=(const temp_database_file &) = delete;

  // Writes the text and opens it as the current database.
  bool open(const char *qdb_text, qstring *error) {
    std::ofstream(path_) << qdb_text;
    return open_database(path_.c_str(), error);
  }

 private:
  std::string path_;
};
