// The function list's jump: which function comes next, what is reported about the argument
// that carries the pointer, and what an address that cannot be opened does.
#include <gtest/gtest.h>

#include <string>

#include "builder/function_list.hpp"
#include "support/plugin_fixture.hpp"

namespace {

class function_list : public plugin_database_test {
 protected:
  void SetUp() override {
    plugin_database_test::SetUp();
    build_database({{"f", "int __cdecl f(int a1, int a2, int a3)",
                     "int __cdecl f(int a1, int a2, int a3)\n{\n  return a2;\n}\n"},
                    {"g", "int __cdecl g(int a1, int a2)",
                     "int __cdecl g(int a1, int a2)\n{\n  return a1;\n}\n"}},
                   nullptr);
    view.builder = &builder;
  }
  new_struc_t builder;
  struc_view_t view;
};

TEST_F(function_list, reports_the_argument_when_the_counts_agree) {
  const ea_t f = function_address("f"), g = function_address("g");
  builder.function_offsets = {{f, 0}, {g, 8}};
  builder.arguments = {{f, {1, 3}}, {g, {1, 3}}};
  output_capture out;
  ASSERT_TRUE(jump_to_next_function(&view));
  EXPECT_NE(out.text().find("a2\nfunction @ 00401000 argument nr 1\n"), std::string::npos)
      << out.text();
  out.clear();
  ASSERT_TRUE(jump_to_next_function(&view));
  EXPECT_NE(out.text().find("a2\nfunction @ 00401010 has different arguments count\n"),
            std::string::npos)
      << out.text();
  EXPECT_EQ(builder.visited, (std::set<uint32_t>{f, g}));
  EXPECT_FALSE(has_unvisited_functions(builder));
  EXPECT_FALSE(jump_to_next_function(&view));  // nothing left
}

TEST_F(function_list, an_address_that_does_not_open_stays_unvisited) {
  builder.function_offsets = {{DATA_START, 0}};  // in the database, but no function
  EXPECT_TRUE(jump_to_next_function(&view));
  EXPECT_TRUE(builder.visited.empty());
  builder.function_offsets = {{0x10, 0}};  // outside the database
  EXPECT_FALSE(jump_to_next_function(&view));
  EXPECT_FALSE(jump_to_next_function(nullptr));
  EXPECT_FALSE(show_function_list(nullptr));
}

}  // namespace
