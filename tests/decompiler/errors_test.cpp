// Bad pseudocode gets a message naming the function, line and column, and no ctree.
#include "decompiler_fixture.hpp"

namespace {

struct error_case {
  const char *source;
  const char *message;
};

const error_case cases[] = {
    {"int __cdecl f()\n{\n  return 1 +;\n}\n",
     "f: line 3, column 13: expected an expression, found ';'"},
    {"int __cdecl f()\n{\n  return nowhere;\n}\n", "f: line 3, column 10: unknown name 'nowhere'"},
    {"int __cdecl f()\n{\n  return nowhere(1);\n}\n",
     "f: line 3, column 10: call of 'nowhere', which is no name of the database and no helper of "
     "the decompiler"},
    // The condition of a ternary whose branch does not parse was leaked.
    {"int __cdecl f()\n{\n  return 1 ? ;\n}\n",
     "f: line 3, column 14: expected an expression, found ';'"},
    {"int __cdecl f()\n{\n  return 1 ? 2 : ;\n}\n",
     "f: line 3, column 18: expected an expression, found ';'"},
    {"int __cdecl f()\n{\n  return 1;\n",
     "f: line 4, column 1: expected '}' at the end of the text"},
    {"int __cdecl f(int a1)\n{\n  return *a1;\n}\n",
     "f: line 3, column 10: cannot dereference a value of type 'int'"},
    {"int __cdecl f(int a1)\n{\n  return a1->x;\n}\n",
     "f: line 3, column 14: '->' on a value that is no pointer"},
    {"int __cdecl f(struct S *a1)\n{\n  return a1->zz;\n}\n",
     "f: line 3, column 14: no member 'zz' in 'struct S'"},
    {"int __cdecl f()\n{\n  return five::nothing(1);\n}\n",
     "f: line 3, column 10: unknown name 'five::nothing'"},
    {"int __cdecl f(struct Either *a1)\n{\n  return 0;\n}\n",
     "f: line 1, column 1: bad function header: 1:22: 'Either' is a union, not a structure"},
    {"int __cdecl f(int a1)\n{\n  return (struct Either *)a1;\n}\n",
     "f: line 3, column 11: bad type: 'Either' is a union, not a structure"},
    {"int __cdecl f()\n{\n  __asm { vaddps zmm0 {k1}, zmm1\n",
     "f: line 4, column 1: expected '}' after __asm"},
    {"int __cdecl f()\n{\n  return 1.5e;\n}\n", "f: line 3, column 10: bad number"},
    {"int __cdecl f()\n{\n  return 09;\n}\n", "f: line 3, column 10: bad number"},
    {"int __cdecl f()\n{\n  return \"abc;\n}\n", "f: line 3, column 10: unterminated string"},
    {"int __cdecl f()\n{\n  return 0x;\n}\n", "f: line 3, column 10: bad number"},
    {"int __cdecl f()\n{\n  return 1 # 2;\n}\n", "f: line 3, column 12: unexpected character '#'"},
    {"int __cdecl f()\n{\n  return (nosuchtype *)0;\n}\n",
     "f: line 3, column 11: unknown name 'nosuchtype'"},
    {"int __cdecl f()\n{\n  int v1;\n  v1 = 1;\n  int v2;\n}\n",
     "f: line 5, column 3: declaration after the first statement"},
    {"int __cdecl f()\n{\n  int v1;\n  int v1;\n}\n", "f: line 4, column 3: 'v1' declared twice"},
    {"int __cdecl f()\n{\n  else return 1;\n}\n", "f: line 3, column 3: 'else' without 'if'"},
    {"int __cdecl f()\n{\n  case 1: return 1;\n}\n",
     "f: line 3, column 3: 'case' outside a switch"},
    {"int __cdecl f()\n{\n}\nextra\n", "f: line 4, column 1: text after the end of the function"},
    {"{\n}\n", "f: line 1, column 1: missing function header"},
    {"int __cdecl f(\n{\n}\n", "f: line 1, column 1: bad function header"},
};

class ErrorsTest : public DecompilerTest {
 protected:
  void SetUp() override {
    DecompilerTest::SetUp();
    // Two cases name Either after the struct keyword and need it to exist as a union. The base
    // SetUp must run first because it creates the database.
    ASSERT_EQ(parse_decls(idati, "union Either { int i; char c; };", PT_SIL), 0);
  }
};

TEST_F(ErrorsTest, MessagesNameFunctionLineAndColumn) {
  ea_t ea = add_function("f", "");
  for (const error_case &c : cases) {
    db().pseudocode[ea] = c.source;
    hexrays_failure_t hf;
    cfuncptr_t f = decompile(get_func(ea), &hf);
    EXPECT_EQ(f, nullptr) << c.source;
    EXPECT_EQ(hf.code, MERR_SYNTAX) << c.source;
    EXPECT_EQ(hf.str.substr(0, strlen(c.message)), c.message) << c.source;
  }
}

TEST_F(ErrorsTest, MissingSourceAndFunction) {
  ea_t ea = add_function("g", "");
  // add_function stores an entry even for an empty text, so the entry has to be erased to get a
  // function with no source. The function is only an address range here, with no instructions
  // created in it.
  db().pseudocode.erase(ea);
  hexrays_failure_t hf;
  EXPECT_EQ(decompile(get_func(ea), &hf), nullptr);
  EXPECT_EQ(hf.code, MERR_NOSOURCE);
  EXPECT_EQ(hf.str, "g: no pseudocode source");
  // A null function has its own error code, and the call must cope with it rather than read a
  // start address from it.
  EXPECT_EQ(decompile(nullptr, &hf), nullptr);
  EXPECT_EQ(hf.code, MERR_NOFUNC);
}

// Deep nesting is refused before any recursive walk could exhaust the stack.
TEST_F(ErrorsTest, DeepNestingIsRefused) {
  // Depth from brackets: 5000 nested pairs around a single variable.
  std::string deep = "int __cdecl f(int a1)\n{\n  return " + std::string(5000, '(') + "a1" +
                     std::string(5000, ')') + ";\n}\n";
  // Depth without brackets: addition groups to the left, so each further term puts the whole sum
  // so far one level lower in the tree.
  std::string chain = "int __cdecl f(int a1)\n{\n  return a1";
  for (int i = 0; i < 5000; ++i) chain += " + a1";
  chain += ";\n}\n";
  // A flat sum of 3 * 10^5 terms is a chain of that depth: refusing it freed it recursively,
  // deeper than the stack.
  std::string long_sum = "int __cdecl f(int a1)\n{\n  return a1";
  for (int i = 0; i < 300000; ++i) long_sum += "+a1";
  long_sum += ";\n}\n";
  ea_t ea = add_function("f", "");
  // The list holds pointers, which avoids copying the long strings.
  for (const std::string *src : {&deep, &chain, &long_sum}) {
    db().pseudocode[ea] = *src;
    hexrays_failure_t hf;
    EXPECT_EQ(decompile(get_func(ea), &hf), nullptr);
    // Only the phrase is checked, so the three sources may be refused at different positions or
    // with different wording around it.
    EXPECT_NE(hf.str.find("too deep"), qstring::npos) << hf.str;
  }
}

}  // namespace
