// Zero conversion as it runs when a function's ctree is final: which readings of a zeroed
// variable become 0, which changes of the variable block it, and what is reported.
#include <gtest/gtest.h>

#include "analysis/zero_conversion.hpp"
#include "edits_fixture.hpp"

namespace {

// Stands in for the plugin's own event handler: the tests never call convert_zeroes directly, so
// opening or refreshing a view is what sets the conversion off.
int idaapi run_zero_conversion(void *, hexrays_event_t event, va_list va) {
  // The event must be checked before the argument list is read, since what the list holds depends
  // on the event.
  if (event == hxe_maturity) {
    cfunc_t *func = va_arg(va, cfunc_t *);
    if (ctree_maturity_t(va_arg(va, int)) == CMAT_FINAL) convert_zeroes(func);
  }
  return 0;
}

class ZeroConversion : public ::testing::Test {
 protected:
  void SetUp() override { install_hexrays_callback(run_zero_conversion, nullptr); }
  void TearDown() override { remove_hexrays_callback(run_zero_conversion, nullptr); }
};

// The statements follow "v1 = 0;" in a function with two locals.
std::string function_source(const char *statements) {
  // The text already indents the first statement, so a case indents by itself only from its second
  // line on.
  return std::string("int __cdecl f(int a1, int *a2)\n"
                     "{\n"
                     "  int v1; // esi\n"
                     "  int v2; // edi\n"
                     "\n"
                     "  v1 = 0;\n  ") +
         statements + "\n}\n";
}

// The order matters: f comes third, and the expected reports name it at 00401020.
std::vector<fixture_function> functions_for(const std::string &source) {
  return {
      {"use", "int __cdecl use(int a1)", "int __cdecl use(int a1)\n{\n  return a1;\n}\n"},
      {"use_ptr", "int __cdecl use_ptr(int *a1)",
       "int __cdecl use_ptr(int *a1)\n{\n  return *a1;\n}\n"},
      {"f", "int __cdecl f(int a1, int *a2)", source},
  };
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string comment_of(vdui_t *vu, const char *var_name) {
  lvars_t *lvars = vu->cfunc->get_lvars();
  const int idx = lvars->find_by_name(var_name);
  // The text for a missing variable differs from both an empty comment and the mark, so a lost
  // variable fails the comparison instead of passing as unmarked.
  return idx < 0 ? std::string("<no variable>") : std::string((*lvars)[idx].cmt);
}

struct zero_case {
  const char *what;
  const char *statements;
  // Each is searched for on its own, so neither their order nor how often they occur is checked.
  std::vector<const char *> shown;  // lines the view shows afterwards
  // One for each replaced reading. In "for ( v2 = v1; v1; v2 += use(v1) )" with the body
  // "use(v1);" that makes 3: the initialiser, the step and the body, while the condition stays.
  int reports;                      // "zeroing var v1" lines
};

const zero_case zero_cases[] = {
    {"a call argument is replaced; the assignment target stays",
     "return use(v1);",
     {"v1 = 0;", "return use(0);"},
     1},
    {"a later non-zero assignment blocks it", "v1 = 5;\n  return use(v1);", {"return use(v1);"}, 0},
    {"the first operand stays, the second is replaced",
     "v2 = v1 + 1;\n  return 1 + v1;",
     {"v2 = v1 + 1;", "return 1 + 0;"},
     1},
    {"a statement's own expression stays",
     "if ( v1 )\n    use(1);\n  return v1;",
     {"if ( v1 )", "return v1;"},
     0},
    {"a loop's or a switch's own expression stays, wherever the walk reaches it",
     "while ( v1 )\n    use(1);\n  do\n    use(2);\n  while ( v1 );\n"
     "  for ( v2 = 1; v1; ++v2 )\n    use(3);\n  for ( ; v1; )\n    use(4);\n"
     "  switch ( v1 )\n  {\n    case 1:\n      use(5);\n      break;\n  }\n  return 0;",
     {"while ( v1 )", "while ( v1 );", "for ( v2 = 1; v1; ++v2 )", "for ( ; v1; )",
      "switch ( v1 )"},
     0},
    {"a reading after a loop's own expression is replaced",
     "do\n    use(2);\n  while ( v1 );\n  for ( v2 = v1; v1; v2 += use(v1) )\n    use(v1);\n"
     "  return 0;",
     {"while ( v1 );", "for ( v2 = 0; v1; v2 += use(0) )", "use(0);"},
     3},
    {"loops inside a loop keep their own expressions, and only those",
     "do\n  {\n    while ( v1 )\n      use(v1);\n    for ( ; v1; )\n      use(v1);\n  }\n"
     "  while ( v1 );\n  return use(v1);",
     {"while ( v1 )", "for ( ; v1; )", "while ( v1 );", "return use(0);"},
     3},
    {"an index is replaced", "return a2[v1];", {"return a2[0];"}, 1},
    {"an intrinsic's argument blocks it",
     "__outdword(v1, 7);\n  return use(v1);",
     {"__outdword(v1, 7);", "return use(v1);"},
     0},
    {"taking the address blocks it",
     "use_ptr(&v1);\n  return use(v1);",
     {"use_ptr(&v1);", "return use(v1);"},
     0},
    {"an increment blocks it", "v1++;\n  return use(v1);", {"return use(v1);"}, 0},
    {"a compound assignment blocks it", "v1 += 2;\n  return use(v1);", {"return use(v1);"}, 0},
    {"a cast of 0 is no zero",
     "v1 = (unsigned int)0;\n  return use(v1);",
     {"v1 = (unsigned int)0;", "return use(v1);"},
     0},
    {"two readings give two reports",
     "use(v1);\n  return use(v1);",
     {"use(0);", "return use(0);"},
     2},
};

TEST_F(ZeroConversion, ReadingsOfZeroOnlyVariables) {
  for (const zero_case &c : zero_cases) {
    SCOPED_TRACE(c.what);
    // A fresh database for each case keeps comments and converted text of the previous one out.
    build_database(functions_for(function_source(c.statements)), nullptr);
    ASSERT_FALSE(HasFatalFailure());
    output_capture out;
    vdui_t *vu = open_view("f");
    ASSERT_NE(vu, nullptr);
    const std::string text = view_text(vu);
    for (const char *line : c.shown)
      EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
    EXPECT_EQ(count_of(out.text(), "00401020 f: zeroing var v1 \n"), c.reports) << out.text();
    // The looser count must equal the exact one above; a report for another variable, or in
    // another wording, would make them differ.
    EXPECT_EQ(count_of(out.text(), "zeroing var"), c.reports) << out.text();
    // The mark goes on the variable once, however many readings were replaced.
    EXPECT_EQ(comment_of(vu, "v1"), c.reports > 0 ? "POSSIBLE ZERO" : "");
    // v2 stays unmarked even where its own initialiser was turned from v1 into 0.
    EXPECT_EQ(comment_of(vu, "v2"), "");
  }
}

// The mark is appended without a separator, and never a second time, also when the function
// is decompiled again with the user's comment on the variable.
TEST_F(ZeroConversion, MarkIsAppendedOnce) {
  struct comment_case {
    const char *user_comment;
    const char *after;
  } cases[] = {
      {"counter", "counterPOSSIBLE ZERO"},
      {"POSSIBLE ZERO", "POSSIBLE ZERO"},
      {"was POSSIBLE ZERO here", "was POSSIBLE ZERO here"},
  };
  for (const comment_case &c : cases) {
    SCOPED_TRACE(c.user_comment);
    output_capture out;
    build_database(functions_for(function_source("return use(v1);")), nullptr);
    ASSERT_FALSE(HasFatalFailure());
    vdui_t *vu = open_view("f");
    ASSERT_NE(vu, nullptr);
    ASSERT_EQ(comment_of(vu, "v1"), "POSSIBLE ZERO");
    lvars_t *lvars = vu->cfunc->get_lvars();
    ASSERT_TRUE(vu->set_lvar_cmt(&(*lvars)[lvars->find_by_name("v1")], c.user_comment));
    out.clear();
    ASSERT_TRUE(vu->refresh_view(true));
    EXPECT_EQ(comment_of(vu, "v1"), c.after);
    // The reading is still replaced and reported when the comment already contains the mark and is
    // left unchanged.
    EXPECT_EQ(count_of(out.text(), "zeroing var v1"), 1) << out.text();
  }
}

}  // namespace
