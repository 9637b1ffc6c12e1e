// A scratch file name for the running test. ctest runs every test in its own process, often
// several at once and from several build trees, so the name carries the test and the process:
// two tests never write, open or remove each other's file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

inline std::string unique_temp_path(const char *stem) {
  const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = testing::TempDir();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // Parameterized tests are named "Prefix/Suite" and "Test/0": no folders in a file name.
  std::string name = std::string("quillon_") + test->test_suite_name() + "_" + test->name();
  for (char &c : name)
    if (c == '/') c = '_';
  return dir + name + "_" + std::to_string(getpid()) + "_" + stem;
}
