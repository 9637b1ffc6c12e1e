// Argument information of prototypes under every calling convention, and prototypes rebuilt
// from it.
#include "types_fixture.hpp"

class FuncArgsTest : public TypesTest {};

namespace {
// Both register fields are -1 for a stack location, and the helpers for registers leave the offset
// at 0.
argloc_t stk(int off) { return argloc_t{ALOC_STACK, -1, -1, off}; }
argloc_t reg(int r) { return argloc_t{ALOC_REG, r, -1, 0}; }
// The low half comes first, so the source notation edx:eax becomes pair(eax, edx).
argloc_t pair(int lo, int hi) { return argloc_t{ALOC_REG2, lo, hi, 0}; }
}  // namespace

TEST_F(FuncArgsTest, LocationsPerConvention) {
  const int eax = 0, ecx = 1, edx = 2, ebx = 3, cl = 9;
  // Stack arguments take slots of at least four bytes, so c follows the __int64 at 12. In the
  // __pascal case the last argument is nearest the top, which puts a at 4. In the __fastcall case
  // the double goes to the stack without using up a register, so b still gets edx, and a char is
  // located in cl rather than ecx.
  struct {
    const char *decl;
    uchar cc;
    std::vector<argloc_t> locs;
    argloc_t retloc;
  } cases[] = {
      {"int __cdecl f(int a, __int64 b, char c)", CM_CC_CDECL, {stk(0), stk(4), stk(12)}, reg(eax)},
      {"int __cdecl f(int a, ...)", CM_CC_ELLIPSIS, {stk(0)}, reg(eax)},
      {"void __stdcall f(int a, int b)", CM_CC_STDCALL, {stk(0), stk(4)}, argloc_t{}},
      {"int __pascal f(int a, int b)", CM_CC_PASCAL, {stk(4), stk(0)}, reg(eax)},
      {"int __fastcall f(char a, double d, int b, int c)",
       CM_CC_FASTCALL,
       {reg(cl), stk(0), reg(edx), stk(8)},
       reg(eax)},
      {"int __thiscall f(void *a, int b)", CM_CC_THISCALL, {reg(ecx), stk(0)}, reg(eax)},
      {"__int64 __usercall f@<edx:eax>(int a@<ebx>, int b, int c@<^8>)",
       CM_CC_SPECIAL,
       {reg(ebx), stk(0), stk(8)},
       pair(eax, edx)},
      {"void __userpurge f(int a@<ecx>, int b)", CM_CC_SPECIALP, {reg(ecx), stk(0)}, argloc_t{}},
      {"int __usercall f@<ecx>(int a@<eax>, ...)", CM_CC_SPECIALE, {reg(eax)}, reg(ecx)},
  };
  for (const auto &c : cases) {
    qtype fields;
    qtype t = parse(c.decl, nullptr, &fields);
    func_type_info_t fi;
    // The result is the number of arguments. It has to be asserted, because the loop below indexes
    // fi by the expected count.
    ASSERT_EQ(build_funcarg_info(idati, t.c_str(), fields.c_str(), &fi, 0), int(c.locs.size()))
        << c.decl;
    EXPECT_EQ(fi.cc, c.cc) << c.decl;
    EXPECT_EQ(fi.retloc, c.retloc) << c.decl;
    for (size_t i = 0; i < c.locs.size(); ++i)
      EXPECT_EQ(fi[i].argloc, c.locs[i]) << c.decl << " argument " << i;
    EXPECT_EQ(fi[0].name, "a");
    // Rebuilding gives the same prototype back.
    qtype t2, f2;
    ASSERT_TRUE(build_func_type(&t2, &f2, fi)) << c.decl;
    EXPECT_EQ(t2, t) << c.decl;
    EXPECT_EQ(f2, fields) << c.decl;
  }
  // A type that is no function gives -1, whether or not there is somewhere to put the information.
  EXPECT_EQ(build_funcarg_info(idati, parse("int x").c_str(), nullptr, nullptr, 0), -1);
  func_type_info_t fi;
  EXPECT_EQ(build_funcarg_info(idati, parse("int x").c_str(), nullptr, &fi, 0), -1);
}

TEST_F(FuncArgsTest, ConvertedToExplicitLocationsKeepsThemAndPrints) {
  qtype fields;
  qtype t = parse("int __cdecl f(int a, int b, int c)", nullptr, &fields);
  func_type_info_t fi;
  ASSERT_EQ(build_funcarg_info(idati, t.c_str(), fields.c_str(), &fi, 0), 3);
  // Under this convention locations are part of the type. With b gone, c would by default follow a
  // at offset 4, so its real offset 8 has to be printed as ^8, while a at 0 needs no annotation.
  fi.cc = CM_CC_SPECIAL;
  fi.erase(fi.begin() + 1);  // drop b: c stays at its stack offset
  qtype t2, f2;
  ASSERT_TRUE(build_func_type(&t2, &f2, fi));
  char buf[256];
  print_type_to_one_line(buf, sizeof(buf), idati, t2.c_str(), "f", nullptr, f2.c_str());
  EXPECT_STREQ(buf, "int __usercall f@<eax>(int a, int c@<^8>)");
  EXPECT_EQ(parse(buf), t2);
  // An empty return type is void, which has no return location.
  fi.rettype.clear();
  // fi.retloc still names eax here, yet the rebuilt prototype must not mention it.
  ASSERT_TRUE(build_func_type(&t2, &f2, fi));
  print_type_to_one_line(buf, sizeof(buf), idati, t2.c_str(), "f", nullptr, f2.c_str());
  EXPECT_STREQ(buf, "void __usercall f(int a, int c@<^8>)");
}

// Numbers 0 to 7 are the 32-bit registers, 8 to 15 the byte registers and 16 to 23 the 16-bit
// ones.
TEST(Registers, NamesAndNumbers) {
  struct {
    const char *name;
    int reg;
  } cases[] = {{"eax", 0}, {"ecx", 1}, {"edi", 7}, {"al", 8},
               {"cl", 9},  {"bh", 15}, {"ax", 16}, {"di", 23}};
  for (const auto &c : cases) {
    EXPECT_EQ(str2reg(c.name), c.reg);
    EXPECT_STREQ(get_reg_name(c.reg, 0), c.name);
  }
  EXPECT_EQ(str2reg("xmm0"), -1);
  // A width selects the name of that size for the same register: 1 is ecx, with width 1 cl and
  // with width 2 cx. Width 0 takes the number as it stands, so cl is also found as 9.
  EXPECT_STREQ(get_reg_name(1, 1), "cl");
  EXPECT_STREQ(get_reg_name(1, 2), "cx");
  EXPECT_EQ(get_reg_name(99, 4), nullptr);
}
