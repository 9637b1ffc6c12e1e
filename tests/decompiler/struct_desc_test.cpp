// A variable's dereferences gathered into a structure, default member names, placeholder
// field lists and the member-count encoding.
#include "decompiler_fixture.hpp"

namespace {

// Adds a function g that the tests' sources can call, so that a variable passed on as an argument
// can be told apart from one that is dereferenced.
class StructDescTest : public DecompilerTest {
 protected:
  void SetUp() override {
    DecompilerTest::SetUp();
    add_function("g", "int __cdecl g(int a1)\n{\n  return a1;\n}\n");
  }
};

// Each access gives a member at its offset with the size it reads: 0 to 3, 4, 5 to 6 and 12 to 15.
// The hole from 7 to 11 is filled by a gap member. The argument a1 + 100 reads nothing, so it
// neither adds a member nor stretches the structure.
TEST_F(StructDescTest, DereferencesBecomeMembersWithGaps) {
  ea_t ea = add_function("f", R"(int __cdecl f(int a1)
{
  *(_DWORD *)a1 = 1;
  *(_BYTE *)(a1 + 4) = 2;
  *(_WORD *)(a1 + 5) = 3;
  g(a1 + 100);
  return *(int *)(a1 + 12) + *(_DWORD *)(a1 + 14);
}
)");
  cfuncptr_t f = decompile_at(ea);
  ASSERT_NE(f, nullptr);
  strtype_info_t desc;
  // Index 0 is the argument a1, the only variable the source dereferences.
  ASSERT_TRUE(gather_lvar_struct(f.get(), 0, &desc));
  std::vector<std::string> names;
  std::vector<uint64> offsets;
  for (const udt_member_t &m : desc) {
    names.push_back(m.name);
    offsets.push_back(m.offset);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"field_0", "field_4", "field_5", "gap7", "field_C"}))
      << "the access at 14 starts inside field_C and is dropped";
  EXPECT_EQ(offsets, (std::vector<uint64>{0, 4, 5, 7, 12}));
  // The gap counts as a member like the four that come from accesses.
  EXPECT_EQ(member_count_of(desc.N), 5u);
  EXPECT_EQ(align_code_of(desc.N), 1u) << "the word at 5 needs byte packing";
  typestring type, fields;
  ASSERT_TRUE(build_struct_from_desc(desc, &type, &fields));
  qstring text;
  print_type_to_qstring(&text, nullptr, 2, 40, PRTYPE_MULTI | PRTYPE_TYPE | PRTYPE_SEMI, idati,
                        type.u_str(), "T", nullptr, fields.type().c_str());
  EXPECT_NE(text.find("field_C"), qstring::npos) << text;
  // The last member starts at 12 and has 4 bytes, so the built type ends at 16, with nothing added
  // for a1 + 100.
  EXPECT_EQ(get_type_size(idati, type.u_str()), 16u);
}

// Here a1 is only passed to g. Gathering reports failure, and the description left empty by it is
// refused by the builder too.
TEST_F(StructDescTest, NoDereferenceNoStructure) {
  ea_t ea = add_function("f", "int __cdecl f(int a1)\n{\n  return g(a1);\n}\n");
  cfuncptr_t f = decompile_at(ea);
  ASSERT_NE(f, nullptr);
  strtype_info_t desc;
  EXPECT_FALSE(gather_lvar_struct(f.get(), 0, &desc));
  EXPECT_FALSE(build_struct_from_desc(desc, nullptr, nullptr));
}

// Default names carry the offset in upper-case hexadecimal without leading zeros. Only an array of
// unknown bytes is called a gap; an array of char of the same length is a field like others.
TEST_F(StructDescTest, DefaultNamesAndPlaceholders) {
  EXPECT_EQ(create_field_name(typestring(qtype(1, BTF_INT)), 0x1C), "field_1C");
  EXPECT_EQ(create_field_name(make_array(typestring(qtype(1, BT_UNK_BYTE)), 3), 0x2A), "gap2A");
  EXPECT_EQ(create_field_name(make_array(typestring(qtype(1, BTF_CHAR)), 3), 8), "field_8");
  EXPECT_TRUE(create_field_placeholders(typestring(qtype(1, BTF_INT))).empty());
  // The pointer is looked through to its function type, whose two unnamed arguments take the names
  // a1 and a2 in order.
  qtype fp = create_field_placeholders(typestring(type_of("int (__cdecl *v)(int, char *);")));
  qtype expected;
  append_name(&expected, "a1");
  append_name(&expected, "a2");
  EXPECT_EQ(fp, expected);
  // The count sits above the low three bits, which hold the alignment code: 5 and 3 give 40 + 3 =
  // 43.
  EXPECT_EQ(make_member_count(5, 3), (5u << 3) | 3u);
}

// A member's placeholders are the names its type takes when printed: a function's arguments
// under any number of pointer and array levels, none for a type named by reference. One name
// too many or too few shifts every later member's name by one.
TEST_F(StructDescTest, PlaceholdersKeepTheMembersAfterThemNamed) {
  // A function pointer behind a name: printing handler_t shows the name alone, so it uses up no
  // argument names.
  ASSERT_EQ(parse_decls(idati, "typedef void (__cdecl *handler_t)(int);", PT_SIL), 0);
  const char *const member_types[] = {
      "int (__cdecl *v)(int, char *);",
      "void (__cdecl **v)(int);",
      "void (__cdecl *v[2])(int);",
      "handler_t v;",
      "handler_t *v;",
      "int v;",
  };
  for (const char *decl : member_types) {
    typestring first(type_of(decl));
    strtype_info_t desc;
    desc.basetype = BTF_STRUCT;
    udt_member_t head;
    head.offset = 0;
    head.size = first.size();
    head.name = "field_0";
    head.type = first;
    // These names go into the list between field_0 and after, so their number has to match exactly
    // what printing the first member consumes.
    head.fields = create_field_placeholders(first);
    udt_member_t next;
    // Placed right behind the first member whatever its size: 4 for a pointer, 8 for the array of
    // two.
    next.offset = head.size;
    next.size = 4;
    next.name = "after";
    next.type = typestring(qtype(1, BTF_INT));
    desc.push_back(head);
    desc.push_back(next);
    desc.N = make_member_count(2, 0);
    typestring type, fields;
    ASSERT_TRUE(build_struct_from_desc(desc, &type, &fields)) << decl;
    qstring text;
    print_type_to_qstring(&text, nullptr, 2, 40, PRTYPE_MULTI | PRTYPE_TYPE | PRTYPE_SEMI, idati,
                          type.u_str(), "T", nullptr, fields.type().c_str());
    EXPECT_NE(text.find("field_0"), qstring::npos) << decl << "\n" << text;
    // The second member is the one that shows a miscount, as it would print under a neighbouring
    // name.
    EXPECT_NE(text.find("int after;"), qstring::npos) << decl << "\n" << text;
  }
}

TEST_F(StructDescTest, TypeHelpers) {
  typestring s(type_of("struct S v;"));
  typestring p = make_pointer(s);
  EXPECT_TRUE(p.is_ptr());
  EXPECT_EQ(remove_pointer(p), s);
  // Removing a pointer from something that is none yields an empty type instead of the type
  // itself, so callers can tell the two cases apart.
  EXPECT_TRUE(remove_pointer(s).empty());
  typestring arr = make_array(p, 4);
  EXPECT_TRUE(arr.is_array());
  // Four pointers of 4 bytes each.
  EXPECT_EQ(arr.size(), 16u);
  ASSERT_EQ(parse_decls(idati, "typedef struct S S_t;", PT_SIL), 0);
  typestring td = create_typedef("S_t");
  // The typedef answers as the structure it stands for, in its kind, its size and the name it
  // reports, which is S and not S_t.
  EXPECT_TRUE(td.is_struct());
  EXPECT_EQ(td.resolve().size(), s.size());
  qstring name;
  EXPECT_TRUE(td.get_udt_name(&name));
  EXPECT_EQ(name, "S");
  char buf[8];
  // Seven characters and the terminating zero fill the eight bytes; the returned length counts
  // what was written, not what the full text would need.
  EXPECT_EQ(print_type_to_one_line(buf, sizeof(buf), p), 7) << "cut to the buffer";
  EXPECT_STREQ(buf, "struct ");
  // Both sides have the same type bytes and differ only in the field list of the left one.
  EXPECT_EQ(typestring(qtype(1, BTF_INT), qtype(1, 'x')) == typestring(qtype(1, BTF_INT)), false)
      << "field names count for equality";
}

}  // namespace
