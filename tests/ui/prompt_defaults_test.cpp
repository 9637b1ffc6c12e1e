// OK on a prompt (answer yes) takes what the prompt shows: the structure builder confirms a
// proposed declaration, the class commands a proposed prototype, that way.
#include "ui_fixture.hpp"

using prompt_defaults_test = ui_test;

TEST_F(prompt_defaults_test, yes_takes_the_default_of_text_and_address_prompts) {
  const char *declaration = "struct struct_v_0\n{\n     int field_0;\n};\n";
  char buf[0xA000];
  qstrncpy(buf, declaration, sizeof(buf));
  answer("yes");
  // buf is both the default text and the destination, so accepting the default has to leave it
  // intact.
  ASSERT_EQ(asktext(sizeof(buf), buf, buf, "The following new type will be created"), buf);
  EXPECT_STREQ(buf, declaration);

  answer("yes");
  char *s = askstr(HIST_TYPE, "int __cdecl f(int a)", "Enter new function type");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "int __cdecl f(int a)");

  answer("yes");
  ea_t ea = 0x401000;
  EXPECT_TRUE(askaddr(&ea, "Gimme address of virtual function table"));
  EXPECT_EQ(ea, 0x401000u);
  answer("yes");
  // BADADDR stands for no address, so the prompt has no default that yes could accept; it fails
  // without counting as a script error.
  ea = BADADDR;
  EXPECT_FALSE(askaddr(&ea, "Gimme address of virtual function table"));  // nothing shown
  EXPECT_TRUE(ui::pending_session_error().empty());
  EXPECT_NE(transcript.find("default \"int __cdecl f(int a)\" -> OK"), qstring::npos);
}

TEST_F(prompt_defaults_test, a_file_pattern_names_no_file) {
  answer("yes");
  // The default holds a wildcard, so yes has no file name to accept and the result is null.
  EXPECT_EQ(askfile_c(1, "*.gdl", "Choose filename to save the graph to."), nullptr);
  answer("\"graph?.gdl\"");
  // Typing a pattern does not help either: ? is refused like *. The name without wildcards below
  // is the one that comes back.
  EXPECT_EQ(askfile_c(1, "*.gdl", "Choose filename to save the graph to."), nullptr);
  answer("\"structures.gdl\"");
  char *name = askfile_c(1, "*.gdl", "Choose filename to save the graph to.");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "structures.gdl");
}
