// Type-driven simplification: byte-form arithmetic through typed pointers becomes members and
// elements, redundant casts go.
#include "decompiler_fixture.hpp"

namespace {

// A function's arguments and body (declarations first, in byte form) and the line one of its
// statements prints as once simplified.
struct printed_case {
  const char *what;
  const char *args;  // the header's arguments
  const char *body;
  const char *shown;  // how the statement prints once simplified
};

// Bodies of one statement.
const printed_case cases[] = {
    {"member at an offset", "struct S *a1", "return *(_DWORD *)(a1 + 4);", "return a1->b;"},
    {"first member without an offset", "struct S *a1", "return *(_DWORD *)a1;", "return a1->a;"},
    {"nested member", "struct S *a1", "return *(_DWORD *)(a1 + 16);", "return a1->in.y;"},
    {"address of a member", "struct S *a1", "return a1 + 12;", "return &a1->in;"},
    {"access of another size stays", "struct S *a1", "return *(_WORD *)(a1 + 2);",
     "return *(_WORD *)((char *)a1 + 2);"},
    {"element offsets on typed pointers", "int *a1", "return *(a1 + 8);", "return *(a1 + 2);"},
    {"bytes that are no whole element", "int *a1", "return *(_BYTE *)(a1 + 3);",
     "return *(_BYTE *)((char *)a1 + 3);"},
    {"byte pointers keep byte offsets", "char *a1", "return *(a1 + 3);", "return *(a1 + 3);"},
    {"redundant cast", "int a1", "return (int)a1 + 1;", "return a1 + 1;"},
    {"needed cast stays", "int a1", "return (char)a1;", "return (char)a1;"},
    {"virtual call through a table", "struct Obj *a1",
     "return (*(int (__cdecl **)(int))(*(_DWORD *)a1 + 4))(a1);", "return a1->vptr->f1(a1);"},
    {"untyped integers stay in byte form", "int a1", "return *(_DWORD *)(a1 + 4);",
     "return *(_DWORD *)(a1 + 4);"},
};

class SimplifyTest : public DecompilerTest {
 protected:
  void expect_printed(const printed_case &c) {
    qstring src = qformat("int __cdecl f(%s)\n{\n  %s\n}\n", c.args, c.body);
    ea_t ea = add_function("f", src.c_str());
    qstring error;
    cfuncptr_t f = decompile_at(ea, &error);
    ASSERT_NE(f, nullptr) << c.what << ": " << error;
    std::string text = plain_text(f.get());
    EXPECT_NE(text.find(std::string("  ") + c.shown + "\n"), std::string::npos) << c.what << "\n"
                                                                                << text;
    del_global_name(ea);
  }
};

TEST_F(SimplifyTest, ByteFormBecomesMembersAndElements) {
  for (const printed_case &c : cases) expect_printed(c);
}

// v = (T)x where x has v's type: the cast goes when it leaves the value as it is.
const printed_case assigned_cast_cases[] = {
    {"a variable given the type of what is cast", "struct S *a1",
     "struct S *v2; // esi\n\n  v2 = (int)a1;\n  return 0;", "v2 = a1;"},
    {"a member assigned", "struct S *a1, int a2", "*(_DWORD *)(a1 + 4) = (_DWORD)a2;\n  return 0;",
     "a1->b = a2;"},
    {"a cast of a number stays", "int a1", "int v1;\n\n  v1 = (_DWORD)0;\n  return v1;",
     "v1 = (_DWORD)0;"},
    {"an operand of another type stays", "char *a1", "int v1;\n\n  v1 = (int)a1;\n  return v1;",
     "v1 = (int)a1;"},
    {"a narrowing cast stays", "int a1", "int v1;\n\n  v1 = (char)a1;\n  return v1;",
     "v1 = (char)a1;"},
    {"a widening cast stays", "__int64 a1", "__int64 v1;\n\n  v1 = (int)a1;\n  return 0;",
     "v1 = (int)a1;"},
    {"a change of sign stays", "unsigned int a1",
     "unsigned int v1;\n\n  v1 = (int)a1;\n  return 0;", "v1 = (int)a1;"},
    {"a floating conversion stays", "float a1", "float v1;\n\n  v1 = (int)a1;\n  return 0;",
     "v1 = (int)a1;"},
    {"a boolean conversion stays", "bool a1", "bool v1;\n\n  v1 = (char)a1;\n  return 0;",
     "v1 = (char)a1;"},
};

TEST_F(SimplifyTest, AssignedCastOfTheTargetsType) {
  for (const printed_case &c : assigned_cast_cases) expect_printed(c);
}

// Accesses through unions read the member of their size, the one of their own type first.
const printed_case union_cases[] = {
    {"the first member of the access's size", "union U *a1", "return *(_DWORD *)a1;",
     "return a1->i;"},
    {"the member of the access's own type", "union U *a1", "return *(float *)a1;", "return a1->f;"},
    {"a member of another size", "union U *a1", "return *(_WORD *)a1;", "return a1->h;"},
    {"no member of the access's size", "union U *a1", "return *(_QWORD *)a1;",
     "return *(_QWORD *)a1;"},
    {"a union value", "int a1", "union U v1;\n\n  return *(_DWORD *)&v1;", "return v1.i;"},
    {"a union at an offset in a structure", "struct H *a1", "return *(_DWORD *)(a1 + 4);",
     "return a1->u.i;"},
    {"its member of the access's type", "struct H *a1", "return *(float *)(a1 + 4);",
     "return a1->u.f;"},
    {"a union first in a structure", "struct H0 *a1", "return *(_DWORD *)a1;", "return a1->u.i;"},
    {"a union of no member of the access's size, whole", "struct H1 *a1", "return *(_DWORD *)a1;",
     "return a1->o;"},
    {"a structure in a union in a structure", "struct H *a1", "return *(_DWORD *)(a1 + 12);",
     "return a1->w.in.y;"},
    {"the address of a union in a structure", "struct H *a1", "return a1 + 4;", "return &a1->u;"},
    {"a member named in the source", "union U *a1", "return a1->f;", "return a1->f;"},
};

TEST_F(SimplifyTest, UnionsReadThroughTheMemberThatFits) {
  ASSERT_EQ(parse_decls(idati,
                        "union U { char c; int i; float f; short h; };\n"
                        "union W { char c; struct Inner in; };\n"
                        "struct H { int tag; union U u; union W w; };\n"
                        "struct H0 { union U u; int z; };\n"
                        "union Odd { char c[3]; short s; };\n"
                        "struct H1 { union Odd o; int z; };\n",
                        PT_SIL),
            0)
      << parse_decl_error();
  for (const printed_case &c : union_cases) expect_printed(c);
}

// The passes at CMAT_BUILT see byte form; those at CMAT_FINAL the simplified tree.
TEST_F(SimplifyTest, ByteFormUntilSimplification) {
  struct seen_t {
    int built_op = -1, final_op = -1;
  } seen;
  auto cb = [](void *ud, hexrays_event_t ev, va_list va) -> int {
    if (ev != hxe_maturity) return 0;
    cfunc_t *f = va_arg(va, cfunc_t *);
    int level = va_arg(va, int);
    int op = f->body.cblock->front().creturn->expr.op;
    if (level == CMAT_BUILT) ((seen_t *)ud)->built_op = op;
    if (level == CMAT_FINAL) ((seen_t *)ud)->final_op = op;
    return 0;
  };
  ASSERT_TRUE(install_hexrays_callback(cb, &seen));
  ea_t ea = add_function("f", "int __cdecl f(struct S *a1)\n{\n  return *(_DWORD *)(a1 + 4);\n}\n");
  cfuncptr_t f = decompile_at(ea);
  remove_hexrays_callback(cb, &seen);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(seen.built_op, cot_ptr);
  EXPECT_EQ(seen.final_op, cot_memptr);
  EXPECT_EQ(f->body.cblock->front().creturn->expr.m, 4u);
}

}  // namespace
