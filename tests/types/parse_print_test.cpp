// Declarations parse into types that print back to the same text, which parses again into the
// same bytes; bad declarations fail with a message saying where and what, changing nothing.
#include "types_fixture.hpp"

// Tests the declaration parser and the type printer against each other. Most tests parse a text
// into type bytes, a name and field data, print these, and parse the output again to compare the
// results. Others check that a failure reports its line, column and reason and stores nothing.
// parse_decl handles one declaration and hands the result back, while parse_decls stores a whole
// text in the library, or none of it on an error.
class ParsePrintTest : public TypesTest {};

TEST_F(ParsePrintTest, OneLineRoundTrip) {
  // The cases below refer to these names, and a name has to be known before a declaration can use
  // it as a type.
  define("typedef int MYINT; struct X { int a; }; union U { int i; float f; };");
  // Where the two texts differ, the printer has one spelling for several inputs. "short" becomes
  // "__int16", "unsigned u" gets its "int", a function without a calling convention shows __cdecl,
  // and a convention written before the star moves behind it.
  struct {
    const char *decl;
    const char *printed;  // nullptr: prints as written
  } cases[] = {
      {"int *p", nullptr},
      {"char name[80]", nullptr},
      {"int a[2][3]", nullptr},
      {"const char *s", nullptr},
      {"char *const s", nullptr},
      {"unsigned char c", "unsigned __int8 c"},
      {"short s", "__int16 s"},
      {"unsigned long long q", "unsigned __int64 q"},
      {"long double d", nullptr},
      {"signed int si", nullptr},
      {"unsigned u", "unsigned int u"},
      {"bool b", nullptr},
      {"_Bool b", "bool b"},
      {"wchar_t w", nullptr},
      {"const wchar_t *ws", nullptr},
      {"_BOOL4 b4", nullptr},
      {"_OWORD o", nullptr},
      {"struct X *x", nullptr},
      {"union U u", nullptr},
      {"MYINT m", nullptr},
      {"struct X **pp[4]", nullptr},
      {"char (*pa)[16]", nullptr},
      {"int f(int a, char *b)", "int __cdecl f(int a, char *b)"},
      {"int __cdecl f(int a)", nullptr},
      {"void __stdcall g()", nullptr},
      {"int __cdecl printf(const char *fmt, ...)", nullptr},
      {"void __thiscall m(struct X *this, int v)", nullptr},
      {"int __fastcall ff(int a, int b, int c)", nullptr},
      {"int __pascal pf(int a)", nullptr},
      {"int (__cdecl *fp)(int a)", nullptr},
      {"int (__stdcall *table[4])(void *)", nullptr},
      {"int *__cdecl rp(int)", nullptr},
      {"int __usercall u@<eax>(int a@<ecx>, int b@<edx>)", nullptr},
      {"__int64 __usercall w@<edx:eax>(char c@<cl>, int s, int t@<^12>)", nullptr},
      {"void __userpurge up(int a@<esi>, int b)", nullptr},
      {"int __usercall uv@<eax>(int a@<ebx>, ...)", nullptr},
      {"int (__usercall *ufp)@<eax>(int a@<ecx>)", nullptr},
      {"struct {int a; char b[4];} anon", nullptr},
      {"struct {int (__thiscall *f)(void *self, int a); union {int i; float x;} u;} vt", nullptr},
      {"void *(__cdecl *alloc)(unsigned int size)", nullptr},
      // Conventions of two functions in one declarator: one before the stars of a pointer
      // to a function, one of the function the declarator makes.
      {"int *(__cdecl *(__fastcall **pp)())()", nullptr},
      {"int *(__cdecl *__fastcall rf())()", nullptr},
      {"int __cdecl *cp(int)", "int *__cdecl cp(int)"},
  };
  for (const auto &c : cases) {
    qstring name;
    qtype fields;
    qtype t = parse(c.decl, &name, &fields);
    char buf[512];
    // Fatal on failure, because the rest of the loop reads buf. The type bytes alone do not give
    // the whole text, so the name and the field data go in as well.
    ASSERT_GE(print_type_to_one_line(buf, sizeof(buf), idati, t.c_str(), name.c_str(), nullptr,
                                     fields.c_str()),
              0)
        << c.decl;
    EXPECT_STREQ(buf, c.printed != nullptr ? c.printed : c.decl);
    qstring name2;
    qtype fields2;
    // The printed text may differ from the declaration, so the second parse is compared by its
    // results. Equal bytes, fields and name show that printing lost nothing.
    EXPECT_EQ(parse(buf, &name2, &fields2), t) << buf;
    EXPECT_EQ(fields2, fields) << buf;
    EXPECT_EQ(name2, name);
  }
}

TEST_F(ParsePrintTest, UnnamedTypesPrintAbstractly) {
  char buf[128];
  qtype f = parse("int __cdecl f(int a, char *b)");
  qtype fields;
  parse("int __cdecl f(int a, char *b)", nullptr, &fields);
  // Without a name the declarator stays empty, yet the parameters keep their names, since those
  // come from the field data.
  print_type_to_one_line(buf, sizeof(buf), idati, f.c_str(), nullptr, nullptr, fields.c_str());
  EXPECT_STREQ(buf, "int __cdecl(int a, char *b)");
  qtype p = parse("int *p");
  print_type_to_one_line(buf, sizeof(buf), idati, p.c_str());
  EXPECT_STREQ(buf, "int *");
  // A bounded buffer gets a terminated prefix, never more.
  char small[6];
  // Six bytes hold five characters of "int __cdecl(" and the terminator.
  print_type_to_one_line(small, sizeof(small), idati, f.c_str());
  EXPECT_STREQ(small, "int _");
}

// Asked for a type alone, a declaration may leave out the name and reads back as it prints;
// a variable's declaration still needs one.
TEST_F(ParsePrintTest, TypeDeclarationsWithoutAName) {
  define("struct X { int a; };");
  for (const char *decl : {"X *;", "int;", "unsigned int (__cdecl *)(int);", "char *[4];",
                           "int ***(__cdecl ****__cdecl(int ***))();"}) {
    // Filled beforehand, so that a parser that leaves the name alone is caught: a declaration
    // without a name has to clear it.
    qstring name = "unchanged";
    qtype t;
    ASSERT_TRUE(parse_decl(idati, decl, &name, &t, nullptr, PT_TYP | PT_SIL)) << decl;
    EXPECT_EQ(name, "") << decl;
    char buf[128];
    print_type_to_one_line(buf, sizeof(buf), idati, t.c_str());
    // The printer adds no semicolon here, so one is appended before the comparison with the
    // declaration.
    EXPECT_EQ(std::string(buf) + ";", decl);
  }
  qtype t;
  EXPECT_FALSE(parse_decl(idati, "X *;", nullptr, &t, nullptr, PT_VAR | PT_SIL));
  // Columns count from 1. In "X *;" the name is missed where the semicolon stands, at column 4.
  EXPECT_STREQ(parse_decl_error(), "1:4: syntax error, expected a name");
}

TEST_F(ParsePrintTest, MultiLineDefinitionWithPragmas) {
  // Written exactly as the printer lays out a definition with an indent of 2, so that the output
  // can be compared with the input itself.
  const char *text = "#pragma pack(push, 1)\n"
                     "struct S\n"
                     "{\n"
                     "  int a;\n"
                     "  char b[4];\n"
                     "  struct\n"
                     "  {\n"
                     "    int x;\n"
                     "  } in;\n"
                     "};\n"
                     "#pragma pack(pop)\n";
  qstring name;
  qtype fields;
  qtype t = parse(text, &name, &fields, PT_TYP);
  EXPECT_EQ(name, "S");
  qstring out;
  ASSERT_GT(print_type_to_qstring(&out, nullptr, 2, 40,
                                  PRTYPE_MULTI | PRTYPE_TYPE | PRTYPE_PRAGMA | PRTYPE_SEMI, idati,
                                  t.c_str(), name.c_str(), nullptr, fields.c_str()),
            0);
  EXPECT_EQ(out, text);
  // A nested structure with other packing than its parent brings its own pragmas.
  qtype mixed = parse("#pragma pack(push, 1)\nstruct M { char c;\n#pragma pack(push, 4)\n"
                      "struct { int x; } in;\n#pragma pack(pop)\n};\n#pragma pack(pop)",
                      &name, &fields, PT_TYP);
  print_type_to_qstring(&out, nullptr, 2, 40, 0x0F, idati, mixed.c_str(), name.c_str(), nullptr,
                        fields.c_str());
  EXPECT_EQ(
      out, "#pragma pack(push, 1)\nstruct M\n{\n  char c;\n  #pragma pack(push, 4)\n  struct\n  {\n"
           "    int x;\n  } in;\n  #pragma pack(pop)\n};\n#pragma pack(pop)\n");
  EXPECT_EQ(parse(out.c_str(), &name, nullptr, PT_TYP), mixed);
  // Default alignment: no pragma; indent 5 indents members by 5.
  qtype plain = parse("struct T { int a; };", &name, &fields, PT_TYP);
  print_type_to_qstring(&out, nullptr, 5, 40, 0x0F, idati, plain.c_str(), "T", nullptr,
                        fields.c_str());
  EXPECT_EQ(out, "struct T\n{\n     int a;\n};\n");
  qtype u = parse("union V { int i; float f; };", &name, &fields, PT_TYP);
  print_type_to_qstring(&out, nullptr, 2, 40, 0x0F, idati, u.c_str(), "V", nullptr, fields.c_str());
  EXPECT_EQ(out, "union V\n{\n  int i;\n  float f;\n};\n");
  qstring n2;
  // A union makes the same round trip as a structure, with the keyword in the printed text as the
  // one thing that tells the parser which it is.
  EXPECT_EQ(parse(out.c_str(), &n2, nullptr, PT_TYP), u);
}

TEST_F(ParsePrintTest, EnumsPrintOverSeveralLines) {
  qstring name;
  qtype fields;
  // B follows A and becomes 0, and D takes the value of C, 7. The printer writes each value as a
  // number, so the output no longer depends on the order or on other enumerators.
  qtype e = parse("enum E { A = -1, B, C = 7, D = C };", &name, &fields, PT_TYP);
  EXPECT_EQ(get_type_size(idati, e.c_str()), 4u);
  qstring out;
  print_type_to_qstring(&out, nullptr, 2, 0, 0x0F, idati, e.c_str(), name.c_str(), nullptr,
                        fields.c_str());
  EXPECT_EQ(out, "enum E\n{\n  A = -1,\n  B = 0,\n  C = 7,\n  D = 7\n};\n");
  qtype fields2;
  EXPECT_EQ(parse(out.c_str(), &name, &fields2, PT_TYP), e);
  // The type bytes are not enough here: the field data has to come back equal too.
  EXPECT_EQ(fields2, fields);
}

TEST_F(ParsePrintTest, TypedefsAndNumberedNames) {
  define("struct Node { struct Node *next; int v; }; typedef struct Node *PNODE;");
  qstring name;
  // For a typedef the parser hands back the type it stands for, here plain unsigned int, with the
  // new name beside it.
  qtype t = parse("typedef unsigned int UINT;", &name, nullptr, PT_TYP);
  EXPECT_EQ(name, "UINT");
  EXPECT_EQ(t, bytes({BTF_UINT}));
  EXPECT_EQ(get_named_type(idati, "UINT", NTF_TYPE), 0);  // parse_decl stores no typedef
  uint32 ord = get_type_ordinal(idati, "Node");
  ASSERT_NE(ord, 0u);
  char num[32];
  ASSERT_GT(create_numbered_type_name(ord, num, sizeof(num)), 0u);
  // This reference holds the ordinal in "#n" form, not the name, which the next checks print in
  // both ways.
  qtype ref = make_typedef_ref(num);
  char buf[128];
  print_type_to_one_line(buf, sizeof(buf), idati, ref.c_str(), "n");
  EXPECT_STREQ(buf, "Node n");  // shown by its name
  qstring kept;
  // PRTYPE_KEEPNUM leaves the "#n" as it is. The parser accepts that form, so even a numbered
  // reference survives the round trip.
  print_type_to_qstring(&kept, nullptr, 0, 0, PRTYPE_KEEPNUM, idati, ref.c_str(), "n");
  EXPECT_EQ(kept, qstring(num) + " n");
  EXPECT_EQ(parse(kept.c_str()), ref);
  // A pointer of 4 bytes and an int of 4: the size is found through the ordinal as it would be
  // through the name.
  EXPECT_EQ(get_type_size(idati, ref.c_str()), 8u);
  const type_t *pnode = nullptr;
  ASSERT_NE(get_named_type(idati, "PNODE", NTF_TYPE, &pnode), 0);
  // PNODE holds a pointer to a reference by name, not a copy of Node's members. That is also what
  // lets Node point to itself.
  EXPECT_EQ(qtype(pnode), make_ptr_type(make_struct_ref("Node", false).c_str()));
}

TEST_F(ParsePrintTest, BadDeclarationsFailWithWhereAndWhat) {
  // These serve the cases on redefinition and on a tag used as the wrong kind.
  define("struct Known { int a; }; union Either { int i; char c; };");
  struct {
    // The message starts with line and column, both counted from 1. In "unsigned foo bar", foo is
    // taken as the declared name, so the error is at bar, column 14. When the text ends too soon,
    // the position is one past its end: "int a[3" has 7 characters and fails at 1:8.
    const char *decl;
    const char *message;
  } cases[] = {
      {"struct S { foo y; }", "1:12: unknown type name 'foo'"},
      {"unsigned foo bar", "1:14: syntax error, expected ';'"},
      {"struct S { int a }", "1:18: syntax error, expected ';'"},
      {"struct S { int a; };\nstruct Known { char c; } k;",
       "2:1: syntax error, expected end of declaration"},
      {"int f(int a", "1:12: syntax error, expected ')'"},
      {"int a[3", "1:8: syntax error, expected ']'"},
      {"short long x", "1:1: invalid combination of type specifiers"},
      {"int __cdecl f(int a@<ecx>)", "1:13: argument locations need __usercall or __userpurge"},
      {"int __usercall f(int a@<xyz>)", "1:25: unknown register 'xyz'"},
      {"int __stdcall f(int, ...)", "1:15: '...' needs __cdecl or __usercall"},
      {"struct E { };", "1:12: struct has no members"},
      {"struct D { int a; char a; };", "1:24: duplicate member 'a'"},
      {"struct B { int x : 3; };", "1:18: bit-fields are not supported"},
      {"void v[4]", "1:6: array of void"},
      {"int", "1:1: declaration declares nothing"},
      {"#pragma pack(push, 3)\nstruct P { int a; };",
       "1:20: bad #pragma pack value, expected 1, 2, 4, 8, 16, 32 or 64"},
      {"int x /* open", "1:7: unterminated comment"},
      {"int x ` y", "1:7: unexpected character '`'"},
      {"int a[0x100000000]", "1:7: number too large"},
      {"", "1:1: syntax error, expected a type name"},
      {"struct Either *e", "1:8: 'Either' is a union, not a structure"},
      {"union Known k", "1:7: 'Known' is a structure, not a union"},
      // A function type keeps no names of its return type: printed again, it would not parse.
      {"enum{e }_ain(int k);", "1:9: a return type cannot define an enum, structure or union"},
      {"struct { int a; } *g(void);",
       "1:20: a return type cannot define an enum, structure or union"},
  };
  // Taken before the first failure and compared after the batch below, so a type left behind by
  // any of these cases would show.
  size_t before = get_ordinal_qty(idati);
  for (const auto &c : cases) {
    qtype t;
    qstring name;
    // PT_SIL keeps the errors out of the output; the message can still be read through
    // parse_decl_error().
    EXPECT_FALSE(parse_decl(idati, c.decl, &name, &t, nullptr, PT_VAR | PT_SIL)) << c.decl;
    EXPECT_STREQ(parse_decl_error(), c.message) << c.decl;
  }
  // A failing batch stores none of the types that came before the error.
  EXPECT_EQ(parse_decls(idati, "struct Fine { int a; };\nstruct Known { char c; };", PT_SIL), 1);
  EXPECT_STREQ(parse_decl_error(), "2:8: redefinition of 'Known'");
  EXPECT_EQ(get_ordinal_qty(idati), before);
  EXPECT_EQ(get_type_ordinal(idati, "Fine"), 0u);
  // A tag defined earlier in the same text counts as well.
  EXPECT_EQ(parse_decls(idati, "union N { int i; };\nstruct M { struct N *n; };", PT_SIL), 1);
  EXPECT_STREQ(parse_decl_error(), "2:19: 'N' is a union, not a structure");
}

// A long text looks up the types declared earlier in it (by name, for redefinitions, tag
// kinds and typedef names) wherever they stand; each case follows 400 typedefs t1..t400.
TEST_F(ParsePrintTest, LaterDeclarationsOfALongTextSeeEveryEarlierOne) {
  std::string head;
  for (int i = 1; i <= 400; ++i) head += "typedef unsigned int t" + std::to_string(i) + ";\n";
  struct text_case {
    const char *tail;
    const char *message;  // "" when the whole text parses
  };
  // Repeating a typedef with the same type is allowed, and with another type it is a redefinition.
  // The names tried sit at the start, the middle and the end of the list, and t401 is the first
  // one past it. t7x begins like t7 but has to count as a name of its own.
  const text_case cases[] = {
      {"struct Uses { t1 a; t200 b; t400 c; };", ""},
      {"typedef unsigned int t1;", ""},
      {"typedef unsigned int t400;", ""},
      {"typedef int t1;", "401:13: redefinition of 't1'"},
      {"typedef char t250;", "401:14: redefinition of 't250'"},
      {"union t7x { int i; }; struct t7x *p;", "401:30: 't7x' is a union, not a structure"},
      {"t401 x;", "401:1: unknown type name 't401'"},
  };
  for (const auto &c : cases) {
    // Each case gets an empty database. Otherwise the typedefs stored by a case that parses would
    // be found in the library by the next one, and the lookup within the text would go untested.
    auto db_saved = swap_database(std::make_unique<database>());
    std::string text = head + c.tail;
    int errors = parse_decls(idati, text.c_str(), PT_SIL);
    if (*c.message == '\0') {
      EXPECT_EQ(errors, 0) << c.tail << ": " << parse_decl_error();
      EXPECT_NE(get_type_ordinal(idati, "t400"), 0u) << c.tail;
    } else {
      EXPECT_EQ(errors, 1) << c.tail;
      EXPECT_STREQ(parse_decl_error(), c.message) << c.tail;
      EXPECT_EQ(get_type_ordinal(idati, "t1"), 0u) << c.tail;
    }
    // Puts the earlier database back before db_saved goes out of scope. The checks above are
    // EXPECTs, as an ASSERT would return from the test and skip this.
    swap_database(std::move(db_saved));
  }
}

TEST_F(ParsePrintTest, ErrorsArePrintedUnlessSilent) {
  std::string printed;
  // The sink is a lambda without captures, so it can reach the local string only through a static
  // variable.
  static std::string *sink_text;
  sink_text = &printed;
  set_output_sink([](const char *text) { *sink_text += text; });
  qtype t;
  EXPECT_FALSE(parse_decl(idati, "bogus x;", nullptr, &t, nullptr, PT_VAR));
  EXPECT_FALSE(parse_decl(idati, "bogus y;", nullptr, &t, nullptr, PT_VAR | PT_SIL));
  // The sink has to go before the test ends, since it writes into a local string.
  set_output_sink(nullptr);
  // Only the first error appears, with a newline added; the one for y was silenced by PT_SIL.
  EXPECT_EQ(printed, "1:1: unknown type name 'bogus'\n");
}
