// The scanner's patterns: which uses of a variable become which candidate at which offset,
// which copies are followed, which callees and tables are recorded, and which variables can be
// scanned at all.
#include <gtest/gtest.h>

#include <string>

#include "builder/ptr_checker.hpp"
#include "support/plugin_fixture.hpp"

namespace {

// Runs scan_variable over one small function per table row and compares what it gathers with text.
// Each row gets its own database, holding f from the row, the fixed callees g, h, vf1 and vf2, and
// a table at this address that points to vf1 and vf2. The variable under the cursor is scanned
// twice: with a null builder to learn whether it can be scanned, then with a new_struc_t that
// collects fields, functions and arguments. Two helpers flatten that builder into strings, so that
// a mismatch shows the whole result.
constexpr ea_t table_ea = DATA_START;

// "offset:type,type[]" per field, in field order ("[]" marks an array).
std::string fields_text(const new_struc_t &b) {
  // The map yields offsets in ascending order, and candidates keep the order they were added in.
  // Two types at 4 and one at 8 read "4:_DWORD,__int16 8:__int16". Disabled candidates are not
  // told apart.
  std::string text;
  for (const auto &[offset, field] : b.fields) {
    if (!text.empty()) text += ' ';
    text += std::to_string(offset) + ":";
    for (size_t i = 0; i < field.types.size(); ++i)
      text += (i != 0 ? "," : "") + std::string(field.types[i].type.print().c_str());
    if (field.is_array) text += "[]";
  }
  return text;
}

// "name=offset{position/count}" per detected function other than the scanned one.
std::string functions_text(const new_struc_t &b) {
  std::string text;
  for (const auto &[ea, offset] : b.function_offsets) {
    // The scanned function can have an entry of its own; skipping it lets the rows name callees
    // and table functions alone.
    if (ea == function_address("f")) continue;
    if (!text.empty()) text += ' ';
    char name[MAXSTR];
    get_name(BADADDR, ea, name, sizeof(name));
    text += std::string(name) + "=" + std::to_string(offset);
    // Braces appear just for functions with a recorded argument. The position counts from 0, so v
    // as the second of three arguments gives "g=0{1/3}", while functions found through a table
    // read "vf1=0".
    if (auto arg = b.arguments.find(ea); arg != b.arguments.end())
      text += "{" + std::to_string(arg->second.position) + "/" + std::to_string(arg->second.count) +
              "}";
  }
  return text;
}

// One row of the table. When scannable is false, the loop stops before fields, functions and
// message are used.
struct scan_case {
  const char *what;
  const char *prototype;
  const char *body;  // the statements, and declarations of locals before them
  // Text that picks the occurrence of the variable to scan. The character after the name matters:
  // "a1 +" or "a1," matches the use in the body and not the parameter in the prototype.
  const char *cursor;
  bool scannable;
  const char *fields;     // after the collecting scan
  const char *functions;  // detected functions
  const char *message;    // a line the scan prints, "" for none to look for
};

class scanner : public plugin_database_test {
 protected:
  // The prototype is used twice, as f's declaration and as the head of its source text, so the two
  // cannot disagree.
  void build(const scan_case &c) {
    const std::string source = std::string(c.prototype) + "\n{\n" + c.body + "}\n";
    build_database(
        {{"f", c.prototype, source},
         {"g", "int __cdecl g(int a1, int a2, int a3)",
          "int __cdecl g(int a1, int a2, int a3)\n{\n  return a1;\n}\n"},
         {"h", "int __cdecl h(void *a1)", "int __cdecl h(void *a1)\n{\n  return 0;\n}\n"},
         {"vf1", "int __cdecl vf1(int a1)", "int __cdecl vf1(int a1)\n{\n  return 0;\n}\n"},
         {"vf2", "int __cdecl vf2(int a1)", "int __cdecl vf2(int a1)\n{\n  return 0;\n}\n"}},
        nullptr);
    // Comes after build_database because the slots need the addresses of vf1 and vf2. The name is
    // the one the row sources store through v, and the 0 follows the two function slots.
    put_data({table_ea, {function_address("vf1"), function_address("vf2"), 0}, "off_403000"});
  }
};

TEST_F(scanner, patterns) {
  // Expected offsets are in bytes, so a constant added to a typed pointer is scaled: (_DWORD *)a1
  // + 3 gives 3 * 4 = 12, while (char *)a1 + 12 stays 12. A variable index adds nothing to the
  // offset and marks an array. Offsets carry through copies: with v1 = a1 + 16, a read at v1 + 2
  // lands at 18, and the assignment itself leaves a _BYTE at 16. They carry to table functions as
  // well: a table stored at v + 8 gives vf1=8.
  const scan_case cases[] = {
      {"a dereference of v + 8 cast to int *", "int __cdecl f(int a1)",
       "  return *(int *)(a1 + 8);\n", "a1 +", true, "8:int", "", ""},
      {"a void pointer read at v + 4: the pointed-to type of the outermost cast",
       "int __cdecl f(int a1)", "  return *(void **)(a1 + 4) != 0;\n", "a1 +", true, "4:void *", "",
       ""},
      {"v + 4 cast to void * and passed on is a char", "int __cdecl f(int a1)",
       "  return h((void *)(a1 + 4));\n", "a1 +", true, "4:char", "", ""},
      {"v passed as the second of three arguments", "int __cdecl f(int a1)",
       "  return g(1, a1, 3);\n", "a1,", true, "0:_BYTE", "g=0{1/3}", ""},
      {"v + 8 passed as the first of three arguments", "int __cdecl f(int a1)",
       "  return g(a1 + 8, 2, 3);\n", "a1 +", true, "8:_BYTE", "g=8{0/3}", ""},
      {"p = v + 16, then a short through p + 2", "int __cdecl f(int a1)",
       "  int v1; // esi\n\n  v1 = a1 + 16;\n  return *(__int16 *)(v1 + 2);\n", "a1 +", true,
       "16:_BYTE 18:__int16", "", "scanning also var 1 + 16\n"},
      {"p = v of the same type is a copy", "int __cdecl f(int a1)",
       "  int v1; // esi\n\n  v1 = a1;\n  return *(_DWORD *)(v1 + 4);\n", "a1;", true,
       "0:_BYTE 4:_DWORD", "", "scanning also var 1\n"},
      {"p = v of another type is followed as a use at offset 0", "int __cdecl f(int a1)",
       "  unsigned int v1; // esi\n\n  v1 = a1;\n  return *(_DWORD *)(v1 + 4);\n", "a1;", true,
       "0:_BYTE 4:_DWORD", "", "scanning also var 1 + 0\n"},
      {"an int through v + 4 * i + 12 is an array at 12", "int __cdecl f(int a1, int a2)",
       "  return *(_DWORD *)(a1 + 4 * a2 + 12);\n", "a1 +", true, "12:_DWORD[]", "", ""},
      {"an access through v + i is no access", "int __cdecl f(int a1, int a2)",
       "  return *(_DWORD *)(a1 + a2);\n", "a1 +", false, "", "", ""},
      {"(_DWORD *)v + 3 counts dwords: the dword at byte 12", "int __cdecl f(int a1)",
       "  return *((_DWORD *)a1 + 3);\n", "a1 +", true, "12:_DWORD", "", ""},
      {"(_DWORD *)v + i + 3: a dword array at byte 12", "int __cdecl f(int a1, int a2)",
       "  return *((_DWORD *)a1 + a2 + 3);\n", "a1 +", true, "12:_DWORD[]", "", ""},
      {"(char *)v + 12 counts bytes", "void __cdecl f(int a1)", "  *((char *)a1 + 12) = 1;\n",
       "a1 +", true, "12:char", "", ""},
      {"reads through casts that come back: each access its own pointed-to type",
       "int __cdecl f(int a1)",
       "  return *(_DWORD *)(a1 + 4) + *(__int16 *)(a1 + 8) + *(_DWORD *)(a1 + 12) + "
       "*(__int16 *)(a1 + 4) + *((char *)a1 + 2);\n",
       "a1 +", true, "2:char 4:_DWORD,__int16 8:__int16 12:_DWORD", "", ""},
      {"fields 4 and 148, which share a slot of the scan's recent fields, read in turns",
       "int __cdecl f(int a1)",
       "  return *(_DWORD *)(a1 + 4) + *(char *)(a1 + 148) + *(__int16 *)(a1 + 4) + "
       "*(__int16 *)(a1 + 148);\n",
       "a1 +", true, "4:_DWORD,__int16 148:char,__int16", "", ""},
      {"storing a table's address through v", "void __cdecl f(int a1)",
       "  *(_DWORD *)a1 = &off_403000;\n", "a1 =", true, "0:VT_00403000 *", "vf1=0 vf2=0", ""},
      {"storing a table's address at v + 8", "void __cdecl f(int a1)",
       "  *(_DWORD *)(a1 + 8) = &off_403000;\n", "a1 +", true, "8:VT_00403000 *", "vf1=8 vf2=8",
       ""},
      {"a local typed as a pointer is not scanned", "int __cdecl f(int *a1)", "  return a1[2];\n",
       "a1[", false, "", "", ""},
      {"a local narrower than an int is not scanned", "int __cdecl f(__int16 a1)",
       "  return *(_DWORD *)(a1 + 4);\n", "a1 +", false, "", "", ""},
      {"a function name is no target", "int __cdecl f(int a1)", "  return g(1, a1, 3);\n", "g(",
       false, "", "", ""},
  };
  for (const scan_case &c : cases) {
    SCOPED_TRACE(c.what);
    build(c);
    // A fatal assertion inside build() returns from build() alone, so the test has to stop itself
    // here.
    ASSERT_FALSE(HasFatalFailure());
    vdui_t *vu = open_view("f");
    ASSERT_NE(vu, nullptr);
    ASSERT_TRUE(put_cursor(vu, c.cursor)) << c.cursor;
    // The null builder asks whether the variable can be scanned, and the answer is checked for
    // rejected rows too.
    EXPECT_EQ(scan_variable(*vu, nullptr), c.scannable);
    if (!c.scannable) continue;
    // Declared inside the loop, so no field or function carries over from the previous row.
    new_struc_t b;
    output_capture out;
    EXPECT_TRUE(scan_variable(*vu, &b));
    EXPECT_EQ(fields_text(b), c.fields);
    EXPECT_EQ(functions_text(b), c.functions);
    // An empty message is found at position 0 of whatever was printed, so rows without one pass.
    EXPECT_NE(out.text().find(c.message), std::string::npos) << out.text();
  }
}

}  // namespace
