// The functions taking a structure: one row per argument that leads to it, through pointers,
// arrays and guessed prototypes, and what a cancelled scan still lists.
#include <gtest/gtest.h>

#include <string>

#include "core/struct_lookup.hpp"
#include "support/plugin_fixture.hpp"
#include "ui/scripted_user.hpp"

namespace {

class FunctionScan : public ::testing::Test {
 protected:
  void SetUp() override {
    build_database(
        {
            {"take_two", "int __cdecl take_two(struct L4 *a1, struct L4 *a2)", ""},
            {"take_none", "int __cdecl take_none(int a1)", ""},
            {"take_array", "int __cdecl take_array(struct L4 (*a1)[2])", ""},
            {"take_other", "int __cdecl take_other(struct Other *a1)", ""},
            {"no_prototype", "", ""},
            {"take_last", "void __cdecl take_last(int a1, struct L4 *a2)", ""},
        },
        "struct L4 { int a; int b; int c; int d; };\nstruct Other { int a; };\n");
    ASSERT_FALSE(HasFatalFailure());
    ui::clear_answers();
  }
  void TearDown() override { ui::clear_answers(); }

  // The rows of the chooser the scan showed, "name|..." in order.
  static std::string listed(const std::string &shown) {
    std::string rows;
    for (const char *name :
         {"take_two", "take_none", "take_array", "take_other", "no_prototype", "take_last"})
      for (size_t at = shown.find(std::string("| ") + name); at != std::string::npos;
           at = shown.find(std::string("| ") + name, at + 1))
        rows += std::string(name) + " ";
    return rows;
  }
  static std::string scan(const char *answer) {
    if (answer != nullptr) {
      qstring error;
      auto a = ui::parse_answer(answer, false, &error);
      EXPECT_TRUE(a.has_value()) << error.c_str();
      if (a) ui::queue_answer(*a);
    }
    output_capture output;
    show_function_with_this_struct_tid_as_parameter(get_struc_id("L4"));
    return output.text();
  }
};

TEST_F(FunctionScan, ListsAFunctionOncePerArgumentOfTheStructure) {
  const std::string shown = scan(nullptr);
  EXPECT_NE(shown.find("Scanning functions\xE2\x80\xA6"), std::string::npos) << shown;
  EXPECT_NE(shown.find("choose \"L4\" 4 rows"), std::string::npos) << shown;
  EXPECT_EQ(listed(shown), "take_two take_two take_array take_last ");
}

TEST_F(FunctionScan, ACancelledScanListsWhatItFoundSoFar) {
  // The user cancels when the scan looks at the cancel button for the third time: the first two
  // functions are done.
  const std::string shown = scan("break 3");
  EXPECT_NE(shown.find("the user cancelled"), std::string::npos) << shown;
  EXPECT_EQ(listed(shown), "take_two take_two ");
}

TEST_F(FunctionScan, ABadGoalIsReported) {
  output_capture output;
  show_function_with_this_struct_tid_as_parameter(BADADDR);
  EXPECT_EQ(output.text(), "show_function_with_this_struct_tid_as_parameter, bad goal tid\n");
}

}  // namespace
