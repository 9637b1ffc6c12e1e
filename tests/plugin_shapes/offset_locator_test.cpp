// The offsets at which a variable and its copies are dereferenced, and the lines the locator
// prints for what it understood: one row per shape of access.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/offset_locator.hpp"
#include "support/plugin_fixture.hpp"

namespace {

// One access shape. `offsets` is a set, so repeated uses at one offset count once, while `printed`
// is compared as a whole and has a line for each report, in order.
struct locator_case {
  const char *what;
  const char *prototype;  // of f
  const char *body;       // between the braces, declarations first
  const char *var;        // the variable the locator starts from
  std::set<int32> offsets;
  const char *printed;
};

// In L4 the field c lies at byte 8, which the member access row expects.
const char *const declarations = "struct L4 { int a; int b; int c; int d; };\n"
                                 "int __cdecl use(int a1);\n";

// Offsets are in bytes, whatever type the expression counts in: (_DWORD *)a1 + 3 gives 3 * 4 = 12
// and (_WORD *)a1 - 2 gives -4, while a1 + 13 on a plain int gives 13. A bare use of the variable,
// such as passing it on or copying it, counts as offset 0, so the row that copies a1 to v1 and
// reads v1 + 8 expects both 0 and 8.
const locator_case locator_cases[] = {
    {"only passed on: every bare use is offset 0",
     "int __cdecl f(int a1)",
     "  use(a1);\n  return use(a1);\n",
     "a1",
     {0},
     "new var: a1.0[array:0]\nnew var: a1.0[array:0]\n"},
    {"v + i with i not constant records nothing",
     "int __cdecl f(int a1, int a2)",
     "  return use(a1 + a2);\n",
     "a1",
     {},
     ""},
    {"*(T *)(v + i) is only reported",
     "int __cdecl f(int a1, int a2)",
     "  return *(_DWORD *)(a1 + a2);\n",
     "a1",
     {},
     "xvar: a1\n"},
    {"(v + i) + 8 is offset 8 of an array",
     "int __cdecl f(int a1, int a2)",
     "  return *(_DWORD *)(a1 + a2 + 8);\n",
     "a1",
     {8},
     "new var: a1.8 [_DWORD][array: 1]\n"},
    {"(v + 4) + 8: the outer constant wins",
     "int __cdecl f(int a1)",
     "  return *(_DWORD *)(a1 + 4 + 8);\n",
     "a1",
     {8},
     "new var: a1.8 [_DWORD][array: 1]\n"},
    {"*(T *)(v + n) seen at the dereference and at the variable",
     "int __cdecl f(int a1)",
     "  return *(_BYTE *)(a1 + 13);\n",
     "a1",
     {13},
     "var: a1.13\nnew var: a1.13 [_BYTE][array: 0]\n"},
    {"*(T *)v",
     "int __cdecl f(int a1)",
     "  return *(_DWORD *)a1;\n",
     "a1",
     {0},
     "cast var: a1\nnew var: a1.0 [_DWORD][array: 0]\n"},
    {"a copy w = v is followed",
     "int __cdecl f(int a1)",
     "  int v1; // esi\n\n  v1 = a1;\n  return *(_DWORD *)(v1 + 8);\n",
     "a1",
     {0, 8},
     "new var: v1.0[array:0]\nnew var: a1.0[array:0]\nvar: v1.8\n"
     "new var: v1.8 [_DWORD][array: 0]\n"},
    {"v = w with w untracked changes nothing",
     "int __cdecl f(int a1, int a2)",
     "  a1 = a2;\n  return *(_DWORD *)(a2 + 8);\n",
     "a1",
     {0},
     "new var: a1.0[array:0]\n"},
    {"a member access through the variable",
     "int __cdecl f(struct L4 *a1)",
     "  return a1->c;\n",
     "a1",
     {0, 8},
     "var: a1.8\nnew var: a1.0[array:0]\n"},
    {"(T *)v + n counts elements of T",
     "int __cdecl f(int a1)",
     "  return *((_DWORD *)a1 + 3);\n",
     "a1",
     {12},
     "new var: a1.12 [_DWORD][array: 0]\n"},
    {"(T *)v - n counts elements of T backwards",
     "int __cdecl f(int a1)",
     "  return *((_WORD *)a1 - 2);\n",
     "a1",
     {-4},
     "new var: a1.-4 [_WORD][array: 0]\n"},
};

class OffsetLocator : public ::testing::TestWithParam<locator_case> {};

TEST_P(OffsetLocator, FindsTheOffsetsAndSaysWhatItSaw) {
  const locator_case &c = GetParam();
  // The body goes between the braces unchanged, so a row's text has to end with its own newline.
  const std::string source = std::string(c.prototype) + "\n{\n" + c.body + "}\n";
  // `use` is entered as a function with a prototype but no body, so that the calls in the rows
  // have a target.
  build_database({{"f", c.prototype, source}, {"use", "int __cdecl use(int a1)", ""}},
                 declarations);
  ASSERT_FALSE(HasFatalFailure());
  vdui_t *vu = open_view("f");
  ASSERT_NE(vu, nullptr);
  lvars_t *lvars = vu->cfunc->get_lvars();
  const int idx = lvars->find_by_name(c.var);
  // A name that is not found gives a negative index, which must not reach the subscript below.
  ASSERT_GE(idx, 0);
  // Starts after the view is open, so that output from building and opening the function does not
  // mix with the locator's lines.
  output_capture output;
  // The locator is given a pointer to the element inside lvars and not a copy, so the view has to
  // stay open while it runs.
  offset_locator_t locator(lvars, &(*lvars)[idx]);
  // The walk starts at the function's outermost statement, which has no parent, hence the null
  // pointer.
  locator.apply_to(&vu->cfunc->body, nullptr);
  EXPECT_EQ(locator.offsets, c.offsets);
  EXPECT_EQ(output.text(), c.printed);
}

// Tests are named by row number because the `what` texts contain spaces and signs that test names
// do not allow. Inserting a row renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Accesses, OffsetLocator, ::testing::ValuesIn(locator_cases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

}  // namespace
