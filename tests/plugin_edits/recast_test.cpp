// "recast item": the variable variant (v = (T)e) and the member variant ((T)p->m), the shapes
// that offer them and those that must not.
#include <gtest/gtest.h>

#include "core/recast.hpp"
#include "edits_fixture.hpp"

namespace {

const char recast_decls[] = "struct Box { int id; int buf; int tag; };\n"
                            "union Cell { int i; int p; };\n";

class Recast : public ::testing::Test {
 protected:
  void SetUp() override {
    build_database(
        {
            {"use", "int __cdecl use(int a1)", "int __cdecl use(int a1)\n{\n  return a1;\n}\n"},
            {"vars", "int __cdecl vars(char *a1, char a2)",
             "int __cdecl vars(char *a1, char a2)\n{\n  int v1; // esi\n  int v2; // edi\n"
             "  int v3; // ebx\n\n"
             "  v1 = (int)a1;\n  v2 = v1;\n  v3 = (int)a2;\n  use((int)a1);\n"
             "  return v1 + v2 + v3;\n}\n"},
            {"members", "int __cdecl members(struct Box *a1, union Cell *a2, int a3)",
             "int __cdecl members(int a1, union Cell *a2, int a3)\n{\n"
             "  char *v1; // esi\n  char v2; // bl\n  char *v3; // edi\n\n"
             "  v1 = (char *)*(_DWORD *)(a1 + 4);\n"
             "  v2 = (char)*(_DWORD *)(a1 + 8);\n"
             "  v3 = (char *)a2->p;\n"
             "  return *(_DWORD *)a1 + 1 + *(_DWORD *)(a3 + 4);\n}\n"},
        },
        recast_decls);
    ASSERT_FALSE(HasFatalFailure());
  }

  // Where the cursor stands, which variant is offered (0 none, 1 variable, 2 member).
  static int offered(vdui_t *vu) {
    const bool var = can_recast_var(*vu, nullptr);
    const bool member = recast_member(*vu, false);
    EXPECT_FALSE(var && member) << "both variants offered";
    return var ? 1 : member ? 2 : 0;
  }

  static std::string member_type(const char *struc, const char *member) {
    struc_t *sptr = get_struc(get_struc_id(struc));
    member_t *mptr = sptr != nullptr ? get_member_by_name(sptr, member) : nullptr;
    qvector<uchar> type, fields;
    if (mptr == nullptr || !get_member_tinfo(mptr, &type, &fields)) return std::string();
    type.push_back(0);
    return std::string(print_type(idati, type.data()));
  }
};

TEST_F(Recast, OfferedOnlyForTheTwoShapes) {
  struct shape_case {
    const char *function;
    const char *cursor;
    int occurrence;
    int variant;
  } cases[] = {
      {"vars", "v1 = (int)a1", 1, 1},  // a variable assigned a cast
      {"vars", "v2 = v1", 1, 0},       // assigned without a cast
      {"vars", "v1;", 2, 0},           // the right side of an assignment
      {"vars", "a1);", 1, 0},          // the operand of a cast in a call argument
      {"vars", "use(", 1, 0},          // a call
      {"members", "buf", 1, 2},        // a member of a structure, immediately cast
      {"members", "id + 1", 1, 0},     // a member not under a cast
      {"members", "p;", 1, 0},         // a member of a union, cast
  };
  for (const shape_case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << ": " << c.cursor);
    vdui_t *vu = open_view(c.function);
    ASSERT_NE(vu, nullptr);
    ASSERT_TRUE(put_cursor(vu, c.cursor, c.occurrence)) << view_text(vu);
    EXPECT_EQ(offered(vu), c.variant) << view_text(vu);
  }
}

TEST_F(Recast, VariableTakesTheUncastType) {
  vdui_t *vu = open_view("vars");
  ASSERT_NE(vu, nullptr);
  ASSERT_TRUE(put_cursor(vu, "v1 = (int)a1"));
  typestring uncast;
  ASSERT_TRUE(can_recast_var(*vu, &uncast));
  EXPECT_EQ(std::string(uncast.print()), "char *");
  output_capture out;
  EXPECT_TRUE(recast_var(*vu));
  EXPECT_EQ(lvar_type_text(vu, "v1"), "char *");
  EXPECT_EQ(out.text(), "");
  EXPECT_NE(view_text(vu).find("char *v1;"), std::string::npos) << view_text(vu);
}

TEST_F(Recast, VariableRejectingTheTypeIsLeftAlone) {
  vdui_t *vu = open_view("vars");
  ASSERT_NE(vu, nullptr);
  ASSERT_TRUE(put_cursor(vu, "v3 = (int)a2"));  // a char into a 4-byte register variable
  output_capture out;
  EXPECT_FALSE(recast_var(*vu));
  EXPECT_EQ(out.text(), "type not accepted\n");
  EXPECT_EQ(lvar_type_text(vu, "v3"), "int");
}

TEST_F(Recast, MemberTakesTheCastType) {
  vdui_t *vu = open_view("members");
  ASSERT_NE(vu, nullptr);
  ASSERT_TRUE(put_cursor(vu, "buf"));
  EXPECT_TRUE(recast_member(*vu, false));
  EXPECT_EQ(member_type("Box", "buf"), "int");  // the test changes nothing
  EXPECT_TRUE(recast_member(*vu, true));
  EXPECT_EQ(member_type("Box", "buf"), "char *");
  // The view was rebuilt: the cast is gone.
  EXPECT_NE(view_text(vu).find("v1 = a1->buf;"), std::string::npos) << view_text(vu);
}

TEST_F(Recast, MemberRejectsATypeOfAnotherSize) {
  vdui_t *vu = open_view("members");
  ASSERT_NE(vu, nullptr);
  ASSERT_TRUE(put_cursor(vu, "tag"));  // (char)a1->tag
  ASSERT_TRUE(recast_member(*vu, false));
  EXPECT_FALSE(recast_member(*vu, true));
  EXPECT_EQ(member_type("Box", "tag"), "int");
}

}  // namespace
