// Pseudocode side files: sections by name, and the malformed ones.
#include <gtest/gtest.h>

#include "loader/pseudo_file.hpp"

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
