// The names of a function's variables as its source reads them: which names are declared,
// which variable a name stands for (the first of that name), through the table's growth.
#include <gtest/gtest.h>

#include "decompiler/source_names.hpp"

namespace {

struct name_case {
  const char *name;
  bool declared;
  int variable;
};

// Arguments and locals declared and indexed, a variable of a hidden argument that was never
// declared, a name declared twice and one given to two variables, names that differ only in
// length or in their last character, a name too long to sit inside its string, and the empty
// name.
TEST(SourceNamesTest, DeclaredNamesAndFirstVariables) {
  source_names names;
  for (const char *n : {"a1", "a2", "v1", "v10", "v1", "count_of_the_elements_seen", "v2"})
    names.declare(n);
  int index = 0;
  for (const char *n : {"a1", "a2", "a3", "v1", "v10", "v1", "count_of_the_elements_seen"})
    names.add_variable(n, index++);
  const name_case cases[] = {
      {"a1", true, 0},
      {"a2", true, 1},
      {"a3", false, 2},
      {"v1", true, 3},
      {"v10", true, 4},
      {"count_of_the_elements_seen", true, 6},
      {"v2", true, -1},
      {"v", false, -1},
      {"v100", false, -1},
      {"a4", false, -1},
      {"count_of_the_elements_see", false, -1},
      {"", false, -1},
  };
  for (const name_case &c : cases) {
    EXPECT_EQ(names.declared(c.name), c.declared) << c.name;
    EXPECT_EQ(names.variable(c.name), c.variable) << c.name;
  }
  // The variables are indexed again (a body read once more): the declared names stay.
  names.clear_variables();
  names.add_variable("v10", 7);
  for (const name_case &c : cases) {
    EXPECT_EQ(names.declared(c.name), c.declared) << c.name;
    EXPECT_EQ(names.variable(c.name), std::string(c.name) == "v10" ? 7 : -1) << c.name;
  }
}

TEST(SourceNamesTest, EmptyTableKnowsNoName) {
  source_names names;
  EXPECT_FALSE(names.declared("v1"));
  EXPECT_EQ(names.variable("v1"), -1);
  names.reserve(100);
  EXPECT_FALSE(names.declared("v1"));
  EXPECT_EQ(names.variable("v1"), -1);
}

// Thousands of names, declared and indexed in turn, reserved for or not: every one keeps its
// answers across the table's regrowths, and none of their near misses is found.
TEST(SourceNamesTest, EveryNameSurvivesGrowth) {
  for (bool reserved : {false, true}) {
    source_names names;
    const int count = 5000;
    if (reserved) names.reserve(count);
    for (int i = 0; i < count; i += 2) names.declare("v" + std::to_string(i));
    for (int i = 0; i < count; ++i) names.add_variable("v" + std::to_string(i), i);
    for (int i = 0; i < count; ++i) {
      std::string n = "v" + std::to_string(i);
      EXPECT_EQ(names.declared(n), i % 2 == 0) << n;
      EXPECT_EQ(names.variable(n), i) << n;
      EXPECT_EQ(names.variable("w" + std::to_string(i)), -1) << n;
    }
    EXPECT_EQ(names.variable("v" + std::to_string(count)), -1);
  }
}

}  // namespace
