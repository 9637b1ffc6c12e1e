// Type-driven simplification: byte-form arithmetic through typed pointers becomes members and
// elements, redundant casts go.
#include "decompiler_fixture.hpp"

namespace {

// A function as its source declares it, the prototype the database applies (its arguments;
// nullptr: the source's), a body (declarations first) and the line one of its statements
// prints as once simplified.
struct printed_case {
  // Shown only when an expectation fails, to tell which row it was.
  const char *what;
  const char *args;   // the source header's arguments
  const char *typed;  // the applied prototype's arguments, nullptr for the source's
  // Pasted after two blanks, so only the first line is indented for it; a body of several lines
  // must bring the indentation of its later lines itself.
  const char *body;
  // Searched for with two blanks before it and a line end after it, so it must be the complete
  // statement including its semicolon, not a fragment.
  const char *shown;  // how the statement prints once simplified
};

// Bodies of one statement, written before the types were known, read through typed pointers.
const printed_case cases[] = {
    {"member at an offset", "int a1", "struct S *a1", "return *(_DWORD *)(a1 + 4);",
     "return a1->b;"},
    {"first member without an offset", "int a1", "struct S *a1", "return *(_DWORD *)a1;",
     "return a1->a;"},
    {"nested member", "int a1", "struct S *a1", "return *(_DWORD *)(a1 + 16);", "return a1->in.y;"},
    {"address of a member", "int a1", "struct S *a1", "return a1 + 12;", "return &a1->in;"},
    {"an access of another size reads elements of its own", "int a1", "struct S *a1",
     "return *(_WORD *)(a1 + 2);", "return *((_WORD *)a1 + 1);"},
    {"an access at no whole element counts bytes", "int a1", "struct S *a1",
     "return *(_DWORD *)(a1 + 2);", "return *(_DWORD *)((char *)a1 + 2);"},
    {"bytes through a structure pointer, whole structures", "int a1", "struct S *a1",
     "return a1 + 20;", "return a1 + 1;"},
    {"bytes through a structure pointer, no member", "int a1", "struct S *a1", "return a1 + 21;",
     "return (char *)a1 + 21;"},
    {"elements of a typed pointer", "int *a1", nullptr, "return *(a1 + 2);", "return a1[2];"},
    {"an untyped access of a typed pointer", "int *a1", nullptr, "return *(_DWORD *)a1;",
     "return *a1;"},
    {"an access of another type stays", "int *a1", nullptr, "return *(float *)a1;",
     "return *(float *)a1;"},
    {"bytes of an integer typed as a pointer to int", "int a1", "int *a1",
     "return *(_DWORD *)(a1 + 12);", "return a1[3];"},
    {"bytes of an integer typed as void *", "int a1", "void *a1", "return *(_DWORD *)(a1 + 12);",
     "return *((_DWORD *)a1 + 3);"},
    {"bytes of an integer typed as char *", "int a1", "char *a1", "return *(_WORD *)(a1 - 4);",
     "return *((_WORD *)a1 - 2);"},
    {"elements through a cast stay", "int a1", nullptr, "return *((_DWORD *)a1 + 3);",
     "return *((_DWORD *)a1 + 3);"},
    {"a byte pointer to an access of whole elements", "int a1", nullptr,
     "return *(_DWORD *)((char *)a1 + 12);", "return *((_DWORD *)a1 + 3);"},
    {"redundant cast", "int a1", nullptr, "return (int)a1 + 1;", "return a1 + 1;"},
    {"needed cast stays", "int a1", nullptr, "return (char)a1;", "return (char)a1;"},
    {"virtual call through a table", "int a1", "struct Obj *a1",
     "return (*(int (__cdecl **)(int))(*(_DWORD *)a1 + 4))(a1);", "return a1->vptr->f1(a1);"},
    {"untyped integers stay in byte form", "int a1", nullptr, "return *(_DWORD *)(a1 + 4);",
     "return *(_DWORD *)(a1 + 4);"},
    {"a dereference of a variable typed since", "int *a1", "struct S *a1", "return *a1;",
     "return a1->a;"},
};

// Members inside members and elements of array members, constant and variable subscripts.
const printed_case path_cases[] = {
    {"an element of an array in a member", "int a1", "struct A *a1", "return *(_WORD *)(a1 + 10);",
     "return a1->b.c[1];"},
    {"a variable subscript", "int a1, int a2", "struct T *a1, int a2",
     "return *(_DWORD *)(a1 + 4 * a2 + 4);", "return a1->arr[a2];"},
    {"a constant subscript", "int a1", "struct T *a1", "return *(_DWORD *)(a1 + 12);",
     "return a1->arr[2];"},
    {"a member of a variable element", "int a1, int a2", "struct T *a1, int a2",
     "return *(_DWORD *)(a1 + 8 * a2 + 40);", "return a1->pts[a2].y;"},
    {"a member of a constant element", "int a1", "struct T *a1", "return *(_DWORD *)(a1 + 44);",
     "return a1->pts[1].x;"},
    {"a subscript past a constant", "int a1, int a2", "struct T *a1, int a2",
     "return *(_DWORD *)(a1 + 4 * a2 + 12);", "return a1->arr[a2 + 2];"},
    {"the address of an element", "int a1, int a2", "struct T *a1, int a2",
     "return a1 + 8 * a2 + 36;", "return &a1->pts[a2];"},
    {"a scale that fits no array stays", "int a1, int a2", "struct T *a1, int a2",
     "return *(_DWORD *)(a1 + 3 * a2 + 4);", "return *(_DWORD *)((char *)a1 + 3 * a2 + 4);"},
};

// Shares one check between all tables of this file; each test only picks its table and declares
// the types that the table needs.
class SimplifyTest : public DecompilerTest {
 protected:
  void SetUp() override {
    DecompilerTest::SetUp();
    // The offsets in path_cases follow from these layouts. In A, b starts at 4 and its c at 4 + 4
    // = 8, so a1 + 10 is b.c[1]. In T, arr covers 4 to 35 and pts starts at 36 with elements of 8
    // bytes, so a1 + 44 is pts[1].x and a1 + 8 * a2 + 40 is pts[a2].y. Changing a member here
    // shifts the expected text of those rows.
    ASSERT_EQ(parse_decls(idati,
                          "struct B { int x; short c[4]; };\n"
                          "struct A { int a; struct B b; };\n"
                          "struct P { int x; int y; };\n"
                          "struct T { int n; int arr[8]; struct P pts[4]; };\n",
                          PT_SIL),
              0)
        << parse_decl_error();
  }

  void expect_printed(const printed_case &c) {
    qstring src = qformat("int __cdecl f(%s)\n{\n  %s\n}\n", c.args, c.body);
    ea_t ea = add_function("f", src.c_str());
    // The prototype is applied beside the source, whose header keeps its old types. That is the
    // situation under test: with int a1 in the source, a1 + 4 means four bytes, and it must still
    // mean four bytes once a1 is a struct S *, where plain pointer arithmetic would step over four
    // structures.
    if (c.typed != nullptr) apply_prototype(ea, qformat("int __cdecl f(%s);", c.typed).c_str());
    qstring error;
    cfuncptr_t f = decompile_at(ea, &error);
    // This leaves only the helper, not the loop of the calling test, so the following rows still
    // run, but the cleanup at the end is skipped for this row.
    ASSERT_NE(f, nullptr) << c.what << ": " << error;
    std::string text = plain_text(f.get());
    EXPECT_NE(text.find(std::string("  ") + c.shown + "\n"), std::string::npos) << c.what << "\n"
                                                                                << text;
    // A fixed point: simplifying the simplified tree again changes nothing.
    simplify_ctree(f.get());
    EXPECT_EQ(plain_text(f.get()), text) << c.what;
    // The applied prototype and the name are both taken back, since the next row defines its own f
    // and, with typed left null, expects the types of its source alone.
    set_tinfo(ea, nullptr, nullptr);
    del_global_name(ea);
  }
};

// Covers single steps from byte offset to member or element. An offset that is a multiple of the
// access size becomes a subscript: 12 bytes read as _DWORD give element 3, and -4 bytes read as
// _WORD give element -2. An offset that is no multiple, such as 2 for a _DWORD, has to stay in
// bytes behind a (char *) cast.
TEST_F(SimplifyTest, ByteFormBecomesMembersAndElements) {
  for (const printed_case &c : cases) expect_printed(c);
}

// Covers paths of several steps. The constant part of a sum is split between the member's start
// and the subscript: in a1 + 4 * a2 + 12, arr takes 4 and the remaining 8 bytes are two elements,
// hence arr[a2 + 2]. A factor of 3 matches no element size in T, so that access stays in bytes.
TEST_F(SimplifyTest, NestedMembersAndElements) {
  for (const printed_case &c : path_cases) expect_printed(c);
}

// v = (T)x where x has v's type: the cast goes when it leaves the value as it is.
const printed_case assigned_cast_cases[] = {
    {"a variable given the type of what is cast", "struct S *a1", nullptr,
     "struct S *v2; // esi\n\n  v2 = (int)a1;\n  return 0;", "v2 = a1;"},
    {"a member assigned", "int a1, int a2", "struct S *a1, int a2",
     "*(_DWORD *)(a1 + 4) = (_DWORD)a2;\n  return 0;", "a1->b = a2;"},
    {"a cast of a number stays", "int a1", nullptr, "int v1;\n\n  v1 = (_DWORD)0;\n  return v1;",
     "v1 = (_DWORD)0;"},
    {"an operand of another type stays", "char *a1", nullptr,
     "int v1;\n\n  v1 = (int)a1;\n  return v1;", "v1 = (int)a1;"},
    {"a narrowing cast stays", "int a1", nullptr, "int v1;\n\n  v1 = (char)a1;\n  return v1;",
     "v1 = (char)a1;"},
    {"a widening cast stays", "__int64 a1", nullptr, "__int64 v1;\n\n  v1 = (int)a1;\n  return 0;",
     "v1 = (int)a1;"},
    {"a change of sign stays", "unsigned int a1", nullptr,
     "unsigned int v1;\n\n  v1 = (int)a1;\n  return 0;", "v1 = (int)a1;"},
    {"a floating conversion stays", "float a1", nullptr,
     "float v1;\n\n  v1 = (int)a1;\n  return 0;", "v1 = (int)a1;"},
    {"a boolean conversion stays", "bool a1", nullptr, "bool v1;\n\n  v1 = (char)a1;\n  return 0;",
     "v1 = (char)a1;"},
};

// Only the first two rows lose their cast. In the others the cast either changes the value, as
// (char)a1 does to an int, or what is cast is a number or has another type than the target; a
// target of the cast's own type is not enough.
TEST_F(SimplifyTest, AssignedCastOfTheTargetsType) {
  for (const printed_case &c : assigned_cast_cases) expect_printed(c);
}

// Accesses through unions read the member of their size, the one of their own type first.
const printed_case union_cases[] = {
    {"the first member of the access's size", "union U *a1", nullptr, "return *(_DWORD *)a1;",
     "return a1->i;"},
    {"the member of the access's own type", "union U *a1", nullptr, "return *(float *)a1;",
     "return a1->f;"},
    {"a member of another size", "union U *a1", nullptr, "return *(_WORD *)a1;", "return a1->h;"},
    {"no member of the access's size", "union U *a1", nullptr, "return *(_QWORD *)a1;",
     "return *(_QWORD *)a1;"},
    {"a union value", "int a1", nullptr, "union U v1;\n\n  return *(_DWORD *)&v1;", "return v1.i;"},
    {"a union at an offset in a structure", "int a1", "struct H *a1", "return *(_DWORD *)(a1 + 4);",
     "return a1->u.i;"},
    {"its member of the access's type", "int a1", "struct H *a1", "return *(float *)(a1 + 4);",
     "return a1->u.f;"},
    {"a union first in a structure", "struct H0 *a1", nullptr, "return *(_DWORD *)a1;",
     "return a1->u.i;"},
    {"a union of no member of the access's size, whole", "struct H1 *a1", nullptr,
     "return *(_DWORD *)a1;", "return a1->o;"},
    {"a structure in a union in a structure", "int a1", "struct H *a1",
     "return *(_DWORD *)(a1 + 12);", "return a1->w.in.y;"},
    {"the address of a union in a structure", "int a1", "struct H *a1", "return a1 + 4;",
     "return &a1->u;"},
    {"a member named in the source", "union U *a1", nullptr, "return a1->f;", "return a1->f;"},
};

// When several members have the access's size, its own type decides first and the order of
// declaration second: both i and f have four bytes, so a float access reads f and a _DWORD access
// reads i.
TEST_F(SimplifyTest, UnionsReadThroughTheMemberThatFits) {
  // In H, u starts at 4 and w at 8, so a1 + 12 is 4 bytes into w, which is in.y. Odd holds 3 bytes
  // and a short, which alignment rounds up to 4: a _DWORD read of it has the size of the union but
  // of none of its members, so it prints as a1->o.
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
  // Both start at -1, which is no operator, so a level that is never reported fails the
  // expectations below.
  struct seen_t {
    int built_op = -1, final_op = -1;
  } seen;
  // The lambda captures nothing, because it has to convert to a plain function pointer; its
  // results travel through the user data pointer instead.
  auto cb = [](void *ud, hexrays_event_t ev, va_list va) -> int {
    // The variable arguments differ from event to event, so they may be read only once the event
    // is known to be hxe_maturity.
    if (ev != hxe_maturity) return 0;
    // The function comes first and the level second; va_arg has to take them in this order and
    // with these types.
    cfunc_t *f = va_arg(va, cfunc_t *);
    int level = va_arg(va, int);
    int op = f->body.cblock->front().creturn->expr.op;
    if (level == CMAT_BUILT) ((seen_t *)ud)->built_op = op;
    if (level == CMAT_FINAL) ((seen_t *)ud)->final_op = op;
    return 0;
  };
  ASSERT_TRUE(install_hexrays_callback(cb, &seen));
  ea_t ea = add_function("f", "int __cdecl f(int a1)\n{\n  return *(_DWORD *)(a1 + 4);\n}\n");
  apply_prototype(ea, "int __cdecl f(struct S *a1);");
  cfuncptr_t f = decompile_at(ea);
  // Removed before the first check that can leave the test: the callback holds the address of
  // seen, which lives on this stack frame.
  remove_hexrays_callback(cb, &seen);
  ASSERT_NE(f, nullptr);
  // The same expression at two moments: first a dereference of a sum, then a member access through
  // a pointer.
  EXPECT_EQ(seen.built_op, cot_ptr);
  EXPECT_EQ(seen.final_op, cot_memptr);
  // A member access stores the member's byte offset, not its position in the list: b is the second
  // member and lies at 4.
  EXPECT_EQ(f->body.cblock->front().creturn->expr.m, 4u);
}

}  // namespace
