// Sizes, alignment and member offsets, with #pragma pack and the database default alignment.
#include "types_fixture.hpp"

// Checks the sizes, member offsets and alignment that come out for declarations put into the local
// type library. The helper offsets() reads a type by name and lists its member offsets in
// declaration order, while size_of() asks for the size through a reference to the name. Layouts
// are worked out at each query from the current inf.cc settings, so a test can define a type once,
// change a setting and ask again.
class LayoutTest : public TypesTest {
 protected:
  std::vector<uint32> offsets(const char *name) {
    const type_t *t = nullptr;
    const p_list *f = nullptr;
    // EXPECT and not ASSERT, because gtest's fatal macros need a function that returns void.
    EXPECT_NE(get_named_type(idati, name, NTF_TYPE, &t, &f), 0) << name;
    qvector<type_member_t> members;
    EXPECT_TRUE(get_udt_members(idati, t, f, &members)) << name;
    std::vector<uint32> v;
    for (const type_member_t &m : members) v.push_back(m.offset);
    return v;
  }
  size_t size_of(const char *name) { return get_type_size(idati, make_typedef_ref(name).c_str()); }
};

TEST_F(LayoutTest, ScalarSizes) {
  struct {
    const char *decl;
    size_t size;
  } cases[] = {{"char c", 1},   {"_WORD w", 2},   {"int i", 4},        {"__int64 q", 8},
               {"double d", 8}, {"_OWORD o", 16}, {"void *p", 4},      {"int a[2][3]", 24},
               {"bool b", 1},   {"_BOOL4 b", 4},  {"long double l", 8}};
  for (const auto &c : cases)
    EXPECT_EQ(get_type_size(idati, parse(c.decl).c_str()), c.size) << c.decl;
  // A function has no size, and neither has a structure without a definition. Both still parse,
  // and only the size query answers BADSIZE.
  for (const char *unsized : {"void f()", "struct Missing m"})
    EXPECT_EQ(get_type_size(idati, parse(unsized).c_str()), BADSIZE) << unsized;
}

// int, short (__int16) and bool take the sizes the database's compiler gives them; the sized
// ones keep theirs.
TEST_F(LayoutTest, BaseSizesFollowTheCompiler) {
  // The int and bool sizes differ from the 4 and 1 that ScalarSizes expects, so a size fixed in
  // the code would show up here.
  inf.cc.size_i = 2;
  inf.cc.size_s = 4;
  inf.cc.size_b = 4;
  struct {
    const char *decl;
    size_t size;
  } cases[] = {{"int i", 2},     {"unsigned int u", 2}, {"short s", 4},  {"bool b", 4},
               {"__int32 d", 4}, {"char c", 1},         {"_BOOL1 c", 1}, {"float f", 4}};
  for (const auto &c : cases)
    EXPECT_EQ(get_type_size(idati, parse(c.decl).c_str()), c.size) << c.decl;
}

TEST_F(LayoutTest, NaturalPackedAndDefaultAlignment) {
  define("struct N { char c; int i; short s; };\n"
         "#pragma pack(push, 1)\nstruct P1 { char c; int i; short s; };\n#pragma pack(pop)\n"
         "#pragma pack(push, 2)\nstruct P2 { char c; int i; short s; };\n#pragma pack(pop)\n"
         "struct D { char c; double d; };\n"
         "struct Outer { char c; struct N n; char t[3]; };\n"
         "union U { char c[5]; int i; };");
  // c ends at 1, i moves up to 4, and s follows at 8 and ends at 10, which the alignment of 4
  // rounds up to 12.
  EXPECT_EQ(offsets("N"), (std::vector<uint32>{0, 4, 8}));
  EXPECT_EQ(size_of("N"), 12u);
  EXPECT_EQ(offsets("P1"), (std::vector<uint32>{0, 1, 5}));
  EXPECT_EQ(size_of("P1"), 7u);
  // Packing of 2 caps the alignment of i: it starts at 2, s at 6, and the end at 8 needs no
  // padding.
  EXPECT_EQ(offsets("P2"), (std::vector<uint32>{0, 2, 6}));
  EXPECT_EQ(size_of("P2"), 8u);
  EXPECT_EQ(offsets("D"), (std::vector<uint32>{0, 8}));
  EXPECT_EQ(size_of("D"), 16u);
  // n brings the alignment 4 and the 12 bytes of N, so t starts at 16; its end at 19 is rounded up
  // to 20.
  EXPECT_EQ(offsets("Outer"), (std::vector<uint32>{0, 4, 16}));
  EXPECT_EQ(size_of("Outer"), 20u);
  // The longest member has 5 bytes, and the alignment of the int rounds that up to 8.
  EXPECT_EQ(offsets("U"), (std::vector<uint32>{0, 0}));
  EXPECT_EQ(size_of("U"), 8u);
  EXPECT_EQ(get_type_align(idati, make_typedef_ref("P1").c_str()), 1u);
  // The database default caps structures without a pragma of their own.
  inf.cc.defalign = 4;
  // The cap of 4 moves the double from 8 to 4, so D ends at 12 with nothing to pad.
  EXPECT_EQ(offsets("D"), (std::vector<uint32>{0, 4}));
  EXPECT_EQ(size_of("D"), 12u);
  EXPECT_EQ(size_of("P1"), 7u);
}

TEST_F(LayoutTest, CircularTypesHaveNoSize) {
  // Loop holds itself by value behind a typedef. Its size would depend on itself, so the query has
  // to notice the circle instead of descending forever.
  define("typedef struct Loop LoopT; struct Loop { int a; LoopT inner; };");
  EXPECT_EQ(size_of("Loop"), BADSIZE);
  define("struct A2; typedef struct A2 B2; ");
  EXPECT_EQ(size_of("B2"), BADSIZE);  // refers to a structure nobody defined
}
