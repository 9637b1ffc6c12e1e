// The item under the cursor as the commands read it: the expression and its kind, its parent
// seen through casts, the argument, the header.
#include <gtest/gtest.h>

#include "core/cursor.hpp"
#include "support/plugin_fixture.hpp"

namespace {

class Cursor : public ::testing::Test {
 protected:
  void SetUp() override {
    build_database(
        {
            {"use", "int __cdecl use(int a1)", "int __cdecl use(int a1)\n{\n  return a1;\n}\n"},
            {"casts", "int __cdecl casts(char *a1, int a2)",
             "int __cdecl casts(char *a1, int a2)\n{\n  int v1; // esi\n\n"
             "  v1 = use((int)a1);\n  use((int)(char)a2);\n  return v1 + a2;\n}\n"},
        },
        nullptr);
    ASSERT_FALSE(HasFatalFailure());
    vu = open_view("casts");
    ASSERT_NE(vu, nullptr);
  }
  vdui_t *vu = nullptr;
};

const char *op_name(const citem_t *item) {
  if (item == nullptr) return "none";
  switch (item->op) {
    case cot_asg:
      return "asg";
    case cot_cast:
      return "cast";
    case cot_call:
      return "call";
    case cot_var:
      return "var";
    case cot_add:
      return "add";
    default:
      return item->is_expr() ? "other expr" : "statement";
  }
}

TEST_F(Cursor, ParentSeenThroughAtMostTheGivenCasts) {
  struct parent_case {
    const char *cursor;
    int occurrence;
    int max_casts;
    const char *parent;
  } cases[] = {
      {"a1)", 1, 0, "cast"},  // use((int)a1): the cast itself
      {"a1)", 1, 1, "call"},  // past the one cast to the call
      {"a1)", 1, 2, "call"},  // no second cast to pass
      {"a2)", 2, 0, "cast"},  // use((int)(char)a2)
      {"a2)", 2, 1, "cast"},  // the outer cast
      {"a2)", 2, 2, "call"},  // both casts passed
      {"v1 +", 1, 3, "add"},  // no cast at all: the direct parent
      {"v1 =", 1, 1, "asg"},
  };
  for (const parent_case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cursor << " past " << c.max_casts);
    ASSERT_TRUE(put_cursor(vu, c.cursor, c.occurrence));
    cexpr_t *e = expr_under_cursor(*vu);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(op_name(parent_past_casts(*vu, e, c.max_casts)), c.parent);
  }
}

TEST_F(Cursor, ExpressionOfAKindAndItsParentOfAKind) {
  ASSERT_TRUE(put_cursor(vu, "v1 ="));
  cexpr_t *var = expr_under_cursor(*vu, cot_var);
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(expr_under_cursor(*vu, cot_call), nullptr);
  EXPECT_NE(parent_expr_of_kind(*vu, var, cot_asg), nullptr);
  EXPECT_EQ(parent_expr_of_kind(*vu, var, cot_call), nullptr);
}

TEST_F(Cursor, ArgumentAndHeaderOnlyWhereTheCursorIsOnThem) {
  struct item_case {
    const char *cursor;
    const char *argument;  // nullptr: no argument under the cursor
    bool header;
    bool expression;
  } cases[] = {
      {"a2)", "a2", false, false},       // the argument in the header
      {"casts(", nullptr, true, false},  // the function name in the header
      {"v1;", nullptr, false, false},    // a local's declaration
      {"a2;", nullptr, false, true},     // an argument used in the body is an expression
  };
  for (const item_case &c : cases) {
    SCOPED_TRACE(c.cursor);
    ASSERT_TRUE(put_cursor(vu, c.cursor));
    const lvar_t *arg = argument_under_cursor(*vu);
    if (c.argument == nullptr)
      EXPECT_EQ(arg, nullptr);
    else
      EXPECT_TRUE(arg != nullptr && arg->name == c.argument);
    EXPECT_EQ(on_function_header(*vu), c.header);
    EXPECT_EQ(expr_under_cursor(*vu) != nullptr, c.expression);
  }
}

}  // namespace
