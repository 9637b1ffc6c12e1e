// What a reverse engineer writes as pseudocode comes back as the decompiler prints it.
#include "decompiler_fixture.hpp"

namespace {

struct round_trip_case {
  const char *what;
  const char *source;
  const char *printed;  // nullptr: the source itself
};

// Texts are compared character by character, so a case with nullptr must already be written in the
// printer's layout: two spaces per level, blanks inside the parentheses of if, while and for, and
// a blank line after the declarations. A case whose source strays from that layout needs its own
// printed text, as the redundant parentheses and the loosely spaced __asm blocks do.
const round_trip_case round_trips[] = {
    {"empty void function", "void __cdecl f()\n{\n}\n", nullptr},
    {"locals with location comments", R"(int __cdecl f(int a1)
{
  int v1; // eax
  char *v2; // [sp+0h] [bp-4h]
  int v3;

  v1 = a1 + 1;
  v2 = (char *)v1;
  v3 = *v2;
  return v3;
}
)",
     nullptr},
    {"precedence keeps only the needed parentheses", R"(int __cdecl f(int a1, int a2)
{
  return (a1 + a2) * (a1 - a2) + a1 * a2 - (a1 << 2) + (a1 & 3 | a2 ^ 1);
}
)",
     nullptr},
    {"redundant parentheses go", R"(int __cdecl f(int a1, int a2)
{
  return ((a1 * a2)) + (a1);
}
)",
     R"(int __cdecl f(int a1, int a2)
{
  return a1 * a2 + a1;
}
)"},
    {"assignment operators and unary operators", R"(int __cdecl f(int a1, int a2)
{
  a1 += 2;
  a1 -= a2;
  a1 *= 3;
  a1 |= 4;
  a1 &= ~a2;
  a1 ^= -a2;
  a1 <<= 1;
  a1 >>= 1;
  ++a1;
  a2--;
  return !a1 && a2 || a1 != a2;
}
)",
     nullptr},
    {"dereferences through casts and calls through pointers", R"(int __cdecl f(int a1)
{
  *(_DWORD *)a1 = 5;
  *(_BYTE *)(a1 + 13) = 5;
  return (*(int (__cdecl **)(int))(*(_DWORD *)a1 + 8))(a1);
}
)",
     nullptr},
    {"numbers keep radix and suffixes", R"(int __cdecl f(int a1)
{
  memset((void *)(a1 + 24), 32, 0x50u);
  return a1 + 0x10 + 7u + 0x1234567890i64 + 'A' + -3;
}
)",
     nullptr},
    {"strings with escapes and helper calls", R"(int __cdecl f(int a1)
{
  __debugbreak();
  return printf("a \"quoted\"\tline\n", a1);
}
)",
     nullptr},
    {"if, else if, else", R"(int __cdecl f(int a1)
{
  if ( a1 > 5 )
    return 1;
  else if ( a1 < 0 )
    return 2;
  else
    return 3;
}
)",
     nullptr},
    {"blocks under if and loops", R"(int __cdecl f(int a1)
{
  int i; // ecx
  int v2; // eax

  v2 = 0;
  for ( i = 0; i < a1; ++i )
  {
    if ( i == 3 )
      continue;
    v2 += i;
  }
  while ( v2 > 100 )
    v2 /= 2;
  do
  {
    --v2;
  }
  while ( v2 );
  for ( ;; )
    break;
  return v2;
}
)",
     nullptr},
    {"switch with shared labels and default", R"(int __cdecl f(int a1)
{
  int v1; // eax

  switch ( a1 )
  {
    case 1:
    case 2:
      v1 = 10;
      break;
    case -1:
      v1 = 20;
      break;
    default:
      v1 = 0;
      break;
  }
  return v1;
}
)",
     nullptr},
    {"goto and labels", R"(int __cdecl f(int a1)
{
  if ( a1 )
    goto LABEL_4;
  a1 = 7;
LABEL_4:
  return a1;
}
)",
     nullptr},
    {"__asm statements keep their instructions", R"(int __cdecl f()
{
  __asm { rdtsc }
  __asm { mov eax, dword ptr [ebx+4] }
  __asm { vaddps zmm0 {k1}{z}, zmm1, zmm2 }
  __asm
  {
    cpuid
    fnstsw ax
  }
  __asm { }
  return 1;
}
)",
     nullptr},
    {"an __asm block's blanks and blank lines go", R"(int __cdecl f()
{
  __asm {   lock cmpxchg8b qword ptr [esi]   }
  __asm {

      int 3
  }
  return 1;
}
)",
     R"(int __cdecl f()
{
  __asm { lock cmpxchg8b qword ptr [esi] }
  __asm { int 3 }
  return 1;
}
)"},
    {"ternary, comma, unsigned comparison", R"(unsigned int __cdecl f(unsigned int a1, int a2)
{
  a2 = a1 < 5 ? a2 : 0, a2++;
  return a1 >> 2;
}
)",
     nullptr},
    {"member access by structure layout", R"(int __cdecl f(struct S *a1, struct S a2)
{
  a1->in.y = a2.b;
  return a1->a + a2.in.x;
}
)",
     nullptr},
    {"void function drops return values", R"(void __cdecl f(int a1)
{
  return printf("x", a1);
}
)",
     R"(void __cdecl f(int a1)
{
  printf("x", a1);
}
)"},
};

class ParsePrintTest : public DecompilerTest {};

TEST_F(ParsePrintTest, SourceComesBackAsPrinted) {
  add_function("printf", "int __cdecl printf(const char *fmt, ...)\n{\n  return 0;\n}\n");
  add_function("memset",
               "void *__cdecl memset(void *p, int c, unsigned int n)\n{\n  return p;\n}\n");
  for (const round_trip_case &c : round_trips) {
    ea_t ea = add_function("f", c.source);
    qstring error;
    cfuncptr_t f = decompile_at(ea, &error);
    ASSERT_NE(f, nullptr) << c.what << ": " << error;
    EXPECT_EQ(plain_text(f.get()), c.printed != nullptr ? c.printed : c.source) << c.what;
    // Every row calls its function f, so the name is released before the next row claims it for
    // its own source.
    del_global_name(ea);
  }
}

// Looks at the tree instead of the text, because an object, a variable and a helper all print as
// bare names and a wrong kind would not show in the output.
TEST_F(ParsePrintTest, NamesResolveToVariablesObjectsAndHelpers) {
  // An address that only gets a name, with no function added there: dword_8000 must resolve
  // through the database's names to this very address.
  ea_t g = 0x8000;
  ASSERT_TRUE(set_name(g, "dword_8000"));
  add_function("callee", "int __cdecl callee(int a1)\n{\n  return a1;\n}\n");
  ea_t ea = add_function("caller", R"(int __cdecl caller(int a1)
{
  dword_8000 = callee(a1);
  return __ROL4__(a1, 3);
}
)");
  cfuncptr_t f = decompile_at(ea);
  ASSERT_NE(f, nullptr);
  // The body has two statements: the assignment is the front of the block, the return is its back.
  cinsn_t &first = f->body.cblock->front();
  cexpr_t *asg = first.cexpr;
  ASSERT_EQ(asg->op, cot_asg);
  EXPECT_EQ(asg->x->op, cot_obj);
  EXPECT_EQ(asg->x->obj_ea, g);
  ASSERT_EQ(asg->y->op, cot_call);
  EXPECT_EQ(asg->y->x->op, cot_obj) << "a known function is called as an object";
  EXPECT_EQ(asg->y->x->obj_ea, get_name_ea(BADADDR, "callee"));
  EXPECT_EQ((*asg->y->a)[0].op, cot_var);
  // No function named __ROL4__ was added, so the callee keeps its name as text and has no object
  // address to compare.
  cexpr_t &ret = f->body.cblock->back().creturn->expr;
  ASSERT_EQ(ret.op, cot_call);
  EXPECT_EQ(ret.x->op, cot_helper) << "the decompiler's own helper is a bare name";
  EXPECT_STREQ(ret.x->helper, "__ROL4__");
}

// A number keeps its value apart from its type: the type decides at each reading how many bytes
// count and whether the top bit is a sign.
TEST_F(ParsePrintTest, NumbersAreReadThroughTheirType) {
  ea_t ea = add_function("f", R"(int __cdecl f(int a1)
{
  return (char)0xFF + (unsigned __int8)0xFF + 0xFFFFFFFF;
}
)");
  cfuncptr_t f = decompile_at(ea);
  ASSERT_NE(f, nullptr);
  cexpr_t &ret = f->body.cblock->back().creturn->expr;
  // Addition groups to the left, so the tree is ((char)0xFF + (unsigned __int8)0xFF) + 0xFFFFFFFF
  // and the right operand of the top node is the last number.
  cexpr_t *num = ret.y;
  ASSERT_EQ(num->op, cot_num);
  // The type is replaced in place on the same node. One signed byte of 0xFFFFFFFF is 0xFF, which
  // extends to -1; two unsigned bytes give 0xFFFF.
  num->type = get_int_type(1, true);
  EXPECT_EQ(int64(num->numval()), -1) << "0xFFFFFFFF read as a signed char";
  num->type = get_int_type(2, false);
  EXPECT_EQ(num->numval(), 0xFFFFu);
  // The widest reading comes last on purpose: it still finds 0xFFFFFFFF, so the narrower readings
  // cut nothing off the stored value, and the upper four bytes are zero instead of copies of a
  // sign.
  num->type = get_int_type(8, false);
  EXPECT_EQ(num->numval(), 0xFFFFFFFFu);
}

}  // namespace
