// The plug-in tests' fixture builder lays out what it is given, where its callers expect it.
#include "support/plugin_fixture.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FixtureBuilder, LaysOutFunctionsTypesAndData) {
  build_database({
      {
          {"first", "int __cdecl first(struct Pair *a1)",
           "int __cdecl first(struct Pair *a1)\n{\n  return second(*(_DWORD *)a1);\n}\n"},
          {"second", "int __cdecl second(int a1)",
           "int __cdecl second(int a1)\n{\n  return a1;\n}\n"},
          {"j_second", "", "", FUNC_THUNK},
      },
      "struct Pair { int a; int b; };\ntypedef int counter;\n",
      {{DATA_START + 0x10, {fixture_code_start, fixture_code_start + 16}, "table"}},
  });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(function_address("first"), fixture_code_start);
  EXPECT_EQ(function_address("second"), fixture_code_start + fixture_function_size);
  const func_t *thunk = get_func(function_address("j_second"));
  ASSERT_NE(thunk, nullptr);
  EXPECT_NE(thunk->flags & FUNC_THUNK, 0u);
  EXPECT_TRUE(isCode(get_flags_ex(function_address("second"), 0)));
  // Structures join the structure list; other declarations stay local types.
  EXPECT_NE(get_struc_id("Pair"), BADADDR);
  EXPECT_EQ(get_struc_id("counter"), BADADDR);
  EXPECT_EQ(prototype_text("second"), "int __cdecl second(int a1)");
  EXPECT_EQ(get_name_ea(BADADDR, "table"), DATA_START + 0x10);
  EXPECT_EQ(get_long(DATA_START + 0x14), fixture_code_start + 16);
  EXPECT_TRUE(isDwrd(get_flags_ex(DATA_START + 0x14, 0)));
  // The pseudocode source is what the decompiler shows, calls across functions included.
  vdui_t *vu = open_view("first");
  ASSERT_NE(vu, nullptr);
  EXPECT_NE(view_text(vu).find("second("), std::string::npos) << view_text(vu);
}

TEST(FixtureBuilder, EachBuildStartsAfresh) {
  build_database({{"only", "int __cdecl only(int a1)", ""}}, "struct Once { int a; };");
  ASSERT_FALSE(HasFatalFailure());
  build_database({}, nullptr);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(function_address("only"), BADADDR);
  EXPECT_EQ(get_struc_id("Once"), BADADDR);
}

}  // namespace
