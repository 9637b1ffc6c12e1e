// Pseudocode written as Hex-Rays prints it reads and prints back the same way: pointer
// arithmetic in elements, numbers with their types, floating constants, wide strings, C++
// names, argument locations, case labels, returns of void functions.
#include "decompiler_fixture.hpp"

namespace {

struct form_case {
  const char *what;
  const char *source;   // a whole function
  const char *printed;  // nullptr: the source itself
};

// In the first case a1 is an integer, so a1 + 12 counts bytes, while (_DWORD *)a1 + 3 counts
// elements of 4 bytes and reaches the same place. In the wrapping case 6066666666666666666 * 4 is
// 24266666666666666664; less 2^64 that leaves 5819922592957115048 bytes, or 1454980648239278762
// elements. Likewise 0x4000000000000001 * 4 wraps to 4 bytes, which prints as a1[1].
const form_case forms[] = {
    {"a dword at byte 12 of an integer", R"(int __cdecl f(int a1)
{
  return *(_DWORD *)(a1 + 12) + *((_DWORD *)a1 + 3);
}
)",
     nullptr},
    {"elements before a pointer", R"(int __cdecl f(int a1)
{
  return *((_WORD *)a1 - 2);
}
)",
     nullptr},
    {"elements of a typed pointer", R"(int __cdecl f(int *a1, struct S *a2)
{
  a2 = a2 + 1;
  a1 += 2;
  a1 -= 1;
  return a1[3] + *a1 + (a2 - (struct S *)a1);
}
)",
     nullptr},
    {"a byte pointer to whole elements", R"(int __cdecl f(int a1)
{
  return *(_DWORD *)((char *)a1 + 12);
}
)",
     R"(int __cdecl f(int a1)
{
  return *((_DWORD *)a1 + 3);
}
)"},
    {"numbers with the types C gives them", R"(unsigned int __cdecl f(unsigned int a1)
{
  if ( a1 == 0xFFFFFFFF )
    return -1;
  if ( a1 > 0x80000000 )
    return 0xCCu;
  return 010 + 4294967296i64 + 7;
}
)",
     nullptr},
    {"elements counted past 64 bits wrap as the code's arithmetic does", R"(int __cdecl f(int *a1)
{
  return *(a1 - 6066666666666666666i64) + *((_DWORD *)a1 + 0x4000000000000001i64);
}
)",
     // The bytes are counted modulo 2^64, and read back in elements.
     R"(int __cdecl f(int *a1)
{
  return *(a1 - 1454980648239278762i64) + a1[1];
}
)"},
    {"a negative number is one number", R"(int __cdecl f(int a1)
{
  return a1 + -1 - -0x10;
}
)",
     nullptr},
    {"floating constants", R"(double __cdecl f(double a1)
{
  return a1 * 0.5 + 1.0e10 + 1.0 + 0.0025;
}
)",
     nullptr},
    {"floats in other spellings", R"(double __cdecl f(double a1)
{
  return a1 * .5 + 1e10 + 3.;
}
)",
     R"(double __cdecl f(double a1)
{
  return a1 * 0.5 + 1.0e10 + 3.0;
}
)"},
    {"wide strings and characters", R"(int __cdecl f(int a1)
{
  return wcslen(L"wide") + L'w' + 'n';
}
)",
     nullptr},
    {"a header with argument locations", R"(int __usercall f@<eax>(int a1@<ecx>, int a2)
{
  return a1 + a2;
}
)",
     nullptr},
    {"case labels as written", R"(int __cdecl f(int a1)
{
  switch ( a1 )
  {
    case -1:
      return 1;
    case 100:
      return 2;
    default:
      return 0;
  }
}
)",
     nullptr},
    {"hexadecimal case labels", R"(int __cdecl f(unsigned int a1)
{
  switch ( a1 )
  {
    case 0x10:
    case 0xFFFFFFFF:
      return 1;
  }
  return 0;
}
)",
     nullptr},
    {"character case labels on a char", R"(int __cdecl f(char a1)
{
  switch ( a1 )
  {
    case 'a':
      return 1;
  }
  return 0;
}
)",
     nullptr},
    {"early exits of a void function", R"(void __cdecl f(int a1)
{
  if ( a1 )
    return 1;
  if ( a1 > 2 )
    return callee(a1);
  callee(2);
  return 3;
}
)",
     R"(void __cdecl f(int a1)
{
  if ( a1 )
    return;
  if ( a1 > 2 )
  {
    callee(a1);
    return;
  }
  callee(2);
}
)"},
    {"C++ names", R"(int __cdecl f(int a1)
{
  int v1; // eax

  v1 = operator new(0xCCu);
  five::five(v1);
  five::~five(v1);
  operator delete((void *)v1);
  return v1;
}
)",
     nullptr},
};

class HexRaysFormsTest : public DecompilerTest {
 protected:
  void SetUp() override {
    DecompilerTest::SetUp();
    add_function("callee", "int __cdecl callee(int a1)\n{\n  return a1;\n}\n");
    // The C++ case calls operator new, operator delete and the constructor and destructor of five.
    // These functions carry the mangled forms of those names, so the readable spelling has to be
    // matched to them on reading and produced again on printing.
    add_function("_Znwj", "void *__cdecl _Znwj(unsigned int a1)\n{\n  return 0;\n}\n");
    add_function("_ZdlPv", "void __cdecl _ZdlPv(void *a1)\n{\n}\n");
    add_function("_ZN4fiveC1Ev", "void __cdecl _ZN4fiveC1Ev(int a1)\n{\n}\n");
    add_function("_ZN4fiveD1Ev", "void __cdecl _ZN4fiveD1Ev(int a1)\n{\n}\n");
    // The class has a type of its name, as the structure builder would give it.
    ASSERT_EQ(parse_decls(idati, "struct five { int x; };", PT_SIL), 0);
  }
};

TEST_F(HexRaysFormsTest, SourceAsHexRaysPrintsItComesBackAsPrinted) {
  for (const form_case &c : forms) {
    ea_t ea = add_function("f", c.source);
    qstring error;
    cfuncptr_t f = decompile_at(ea, &error);
    // Leaves the test at once, because the text of a null function cannot be printed; a mere
    // difference in text lets the remaining cases run.
    ASSERT_NE(f, nullptr) << c.what << ": " << error;
    std::string printed = plain_text(f.get());
    EXPECT_EQ(printed, c.printed != nullptr ? c.printed : c.source) << c.what;
    // What is printed reads back as itself.
    db().pseudocode[ea] = printed.c_str();
    cfuncptr_t again = decompile_at(ea, &error);
    ASSERT_NE(again, nullptr) << c.what << ": " << error;
    EXPECT_EQ(plain_text(again.get()), printed) << c.what;
    // Frees the name, so that the next round can give f to a function at another address.
    del_global_name(ea);
  }
}

// The tree as built counts pointer arithmetic in bytes (what the passes at CMAT_BUILT read);
// the final tree counts elements.
TEST_F(HexRaysFormsTest, PointerArithmeticInBytesUntilTheTypesAreFinal) {
  struct seen_t {
    uint64 built = 0, final = 0;
    // The number added in *((_DWORD *)a1 + 3).
    static uint64 added(cfunc_t *f) { return f->body.cblock->front().creturn->expr.x->y->numval(); }
  } seen;
  // The lambda captures nothing so that it converts to a plain function pointer; the results
  // travel through ud instead.
  auto cb = [](void *ud, hexrays_event_t ev, va_list va) -> int {
    // Must come before any va_arg: the arguments read below are those of the maturity event, the
    // function first and then the level.
    if (ev != hxe_maturity) return 0;
    cfunc_t *f = va_arg(va, cfunc_t *);
    int level = va_arg(va, int);
    if (level == CMAT_BUILT) ((seen_t *)ud)->built = seen_t::added(f);
    if (level == CMAT_FINAL) ((seen_t *)ud)->final = seen_t::added(f);
    return 0;
  };
  ASSERT_TRUE(install_hexrays_callback(cb, &seen));
  ea_t ea = add_function("f", "int __cdecl f(int a1)\n{\n  return *((_DWORD *)a1 + 3);\n}\n");
  cfuncptr_t f = decompile_at(ea);
  // Removed before the assertion, which could leave the test and keep a callback pointing at the
  // local seen.
  remove_hexrays_callback(cb, &seen);
  ASSERT_NE(f, nullptr);
  // Three elements of a 4-byte _DWORD are 12 bytes.
  EXPECT_EQ(seen.built, 12u) << "bytes";
  EXPECT_EQ(seen.final, 3u) << "elements";
}

// Numbers are single nodes of the type C gives their literal.
TEST_F(HexRaysFormsTest, LiteralTypes) {
  // The same value can get different types: 0x80000000 fits an unsigned 4-byte type, which a
  // hexadecimal literal may take, while decimal 2147483648 without a suffix goes to a signed
  // 8-byte type. The value is compared as 64 bits, so -1 is expected sign-extended.
  struct {
    const char *literal;
    int size;
    bool is_signed;
    uint64 value;
  } cases[] = {
      {"7", 4, true, 7},
      {"0x7FFFFFFF", 4, true, 0x7FFFFFFF},
      {"0x80000000", 4, false, 0x80000000},
      {"0xFFFFFFFF", 4, false, 0xFFFFFFFF},
      {"2147483648", 8, true, 2147483648u},
      {"7u", 4, false, 7},
      {"7i64", 8, true, 7},
      {"7ui64", 8, false, 7},
      {"-1", 4, true, uint64(-1)},
      {"010", 4, true, 8},
  };
  for (const auto &c : cases) {
    // The function returns __int64, yet a plain 7 must keep its own 4-byte type.
    ea_t ea =
        add_function("f", qformat("__int64 __cdecl f()\n{\n  return %s;\n}\n", c.literal).c_str());
    qstring error;
    cfuncptr_t f = decompile_at(ea, &error);
    ASSERT_NE(f, nullptr) << c.literal << ": " << error;
    cexpr_t &n = f->body.cblock->front().creturn->expr;
    // The literal must be the returned expression itself, with no cast or negation around it; the
    // checks that follow read it as a number.
    ASSERT_EQ(n.op, cot_num) << c.literal;
    EXPECT_EQ(n.type.size(), size_t(c.size)) << c.literal;
    EXPECT_EQ(n.type.is_signed(), c.is_signed) << c.literal;
    EXPECT_EQ(n.numval(), c.value) << c.literal;
    del_global_name(ea);
  }
}

}  // namespace
