// A function's tails are saved with it and open again as its tails; a tail that cannot be
// one is refused with the place that says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "funcs.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "segment.hpp"
#include "support/unique_temp_path.hpp"

TEST(qdb_function_tails, saved_and_opened_again) {
  new_database();
  ASSERT_TRUE(add_segm(0x1000, 0x2000, ".text", "CODE", SEGPERM_EXEC));
  ASSERT_TRUE(add_func(0x1100, 0x1140));
  ASSERT_TRUE(append_func_tail(get_func(0x1100), 0x1020, 0x1030));
  std::string path = unique_temp_path("tails.qdb");
  qstring error;
  ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
  close_database();
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  ASSERT_NE(get_func(0x1024), nullptr);
  EXPECT_EQ(get_func(0x1024)->startEA, 0x1100u);
  EXPECT_TRUE(get_fchunk(0x1024)->flags & FUNC_TAIL);
  EXPECT_EQ(get_func_qty(), 1u);

  // Edit the saved tail onto the function itself.
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  size_t at = text.find("0x1020");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 6, "0x1120");
  std::ofstream(path, std::ios::trunc) << text;
  EXPECT_FALSE(open_database(path.c_str(), &error));
  EXPECT_NE(error.find("tail outside the segments, empty or overlapping a function"),
            std::string::npos)
      << error;
  std::remove(path.c_str());
}
