// Where a test writes the database file it opens. ctest runs every test in its own process,
// often several at once and from several build trees, so the name carries the test and the
// process: two tests never write, open or remove each other's file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

inline std::string temp_database_path() {
  const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
  return testing::TempDir() + "/quillon_" + test->test_suite_name() + "_" + test->name() + "_" +
         std::to_string(getpid()) + ".qdb";
}
