// Structures of the structure list and their local types: one ordinal and one definition,
// owned by the structure.
#include "struct.hpp"
#include "types_fixture.hpp"

// Checks that a structure in the structure list and the local type of the same name stay one
// thing. The helpers make() and add() build structures member by member, and the tests then read
// the matching local type as text, size or ordinal. Changes go from the structure to the type:
// edits, renames and deletions show up in the library, while attempts to change such a type
// through the library are refused. Importing goes the other way once, turning a declared type into
// a structure that owns it from then on.
class StructSyncTest : public TypesTest {
 protected:
  tid_t make(const char *name, bool is_union = false) { return add_struc(BADADDR, name, is_union); }
  void add(tid_t id, const char *name, ea_t off, flags_t flag, asize_t size,
           const char *decl = nullptr) {
    struc_t *s = get_struc(id);
    // A fatal failure leaves only this helper; the calling test goes on.
    ASSERT_EQ(add_struc_member(s, name, off, flag, nullptr, size), STRUC_ERROR_MEMBER_OK) << name;
    if (decl != nullptr) {
      qtype t = parse(decl);
      member_t *m = get_member_by_name(s, name);  // union members all start at 0
      ASSERT_TRUE(set_member_tinfo(idati, s, m, 0, t.c_str(), nullptr, 0)) << decl;
    }
  }
};

TEST_F(StructSyncTest, TheLocalTypeFollowsTheStructure) {
  tid_t id = make("S");
  uint32 ord = get_type_ordinal(idati, "S");
  ASSERT_NE(ord, 0u) << "made with the structure";
  EXPECT_EQ(local_type("S"), "struct S S") << "an empty structure is an incomplete type";
  add(id, "count", 0, dwrdflag(), 4, "int x;");
  add(id, "next", 4, dwrdflag(), 4, "S *x;");
  EXPECT_EQ(local_type("S"), "struct {int count; S *next;} S");
  EXPECT_EQ(get_type_size(idati, make_typedef_ref("S").c_str()), 8u);
  ASSERT_TRUE(set_member_name(get_struc(id), 0, "total"));
  // next ends at 8 and flags starts at 10, so the type gets a filler named after its offset,
  // gap8[2]. Without a declared type, flags shows as _WORD from its data flag.
  add(id, "flags", 10, wordflag(), 2);
  EXPECT_EQ(local_type("S"), "struct {int total; S *next; _BYTE gap8[2]; _WORD flags;} S");
  // Deleting next moves nothing: flags stays at 10, and the filler now covers the 6 bytes from 4.
  ASSERT_TRUE(del_struc_member(get_struc(id), 4));
  EXPECT_EQ(local_type("S"), "struct {int total; _BYTE gap4[6]; _WORD flags;} S");

  ASSERT_TRUE(set_struc_name(id, "Renamed"));
  EXPECT_EQ(get_type_ordinal(idati, "Renamed"), ord) << "renamed, not made again";
  EXPECT_EQ(get_type_ordinal(idati, "S"), 0u);
  char numbered[32];
  ASSERT_NE(create_numbered_type_name(int32(ord), numbered, sizeof(numbered)), 0u);
  // The way back works too: from the ordinal to the new name, and from there to the same
  // structure.
  EXPECT_EQ(get_struc_id(get_numbered_type_name(idati, ord)), id);

  ASSERT_TRUE(del_struc(get_struc(id)));
  EXPECT_EQ(get_type_ordinal(idati, "Renamed"), 0u);
  // The ordinal stays behind as an empty slot without a name.
  EXPECT_EQ(get_numbered_type_name(idati, ord), nullptr);
  EXPECT_NE(make("Renamed"), BADADDR) << "the name is free again";
  EXPECT_NE(get_type_ordinal(idati, "Renamed"), ord) << "ordinals are not reused";
}

TEST_F(StructSyncTest, LayoutIsTheStructuresOwn) {
  // Natural alignment where it gives the structure's offsets and size, packing otherwise.
  tid_t aligned = make("Aligned");
  // char at 0 and int at 4 is just what natural alignment gives, so Aligned needs no packing.
  add(aligned, "c", 0, byteflag(), 1, "char x;");
  add(aligned, "i", 4, dwrdflag(), 4, "int x;");
  tid_t odd = make("Odd");
  add(odd, "c", 0, byteflag(), 1, "char x;");
  // An int at offset 1 is possible only with a packing of 1, which also makes the alignment of the
  // whole structure 1.
  add(odd, "i", 1, dwrdflag(), 4, "int x;");
  tid_t holder = make("Holder");
  add(holder, "a", 0, dwrdflag(), 4);
  opinfo_t oi;
  oi.tid = odd;
  // Naturally aligned, the int in front would pad Holder from 9 to 12 bytes. To keep the
  // structure's size of 9 the type has to be packed, hence the alignment of 1 below.
  ASSERT_EQ(add_struc_member(get_struc(holder), "odd", 4, struflag(), &oi, 5),
            STRUC_ERROR_MEMBER_OK);
  tid_t u = make("U", true);
  add(u, "i", 0, dwrdflag(), 4, "int x;");
  add(u, "c", 0, byteflag(), 1, "char x;");
  struct {
    const char *name;
    size_t size;
    size_t align;
  } cases[] = {{"Aligned", 8, 4}, {"Odd", 5, 1}, {"Holder", 9, 1}, {"U", 4, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    qtype ref = make_typedef_ref(c.name);
    EXPECT_EQ(get_type_size(idati, ref.c_str()), c.size);
    // The structure list and the type library have to agree on the size, each asked on its own.
    EXPECT_EQ(get_struc_size(get_struc_id(c.name)), c.size);
    EXPECT_EQ(get_type_align(idati, ref.c_str()), c.align);
  }
  qvector<type_member_t> ms;
  ASSERT_TRUE(get_udt_members(idati, make_typedef_ref("Holder").c_str(), nullptr, &ms));
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(ms[1].offset, 4u);
  EXPECT_EQ(print_type(idati, ms[1].type.c_str()), "Odd") << "the embedded structure by name";
}

TEST_F(StructSyncTest, NamesOfOtherLocalTypesAreTaken) {
  define("typedef int Word32;");
  // Counted first, to show that a refused name leaves no structure behind.
  size_t before = get_struc_qty();
  EXPECT_EQ(make("Word32"), BADADDR);
  EXPECT_EQ(get_struc_qty(), before);
  EXPECT_EQ(make("#1"), BADADDR) << "numbered names belong to the ordinals";
  tid_t id = make("Free");
  ASSERT_NE(id, BADADDR);
  // Renaming follows the same rule as creating: the name of another local type is refused, and the
  // structure and its type keep the old one.
  EXPECT_FALSE(set_struc_name(id, "Word32"));
  EXPECT_EQ(get_struc_name(id), "Free");
  EXPECT_NE(get_type_ordinal(idati, "Free"), 0u);
  EXPECT_EQ(local_type("Word32"), "int Word32");
  // Takes the default name struc_1, so the structure made without a name has to go on to struc_2.
  define("typedef char struc_1;");
  tid_t unnamed = add_struc(BADADDR, nullptr);
  ASSERT_NE(unnamed, BADADDR) << "a default name no local type has";
  EXPECT_EQ(get_struc_name(unnamed), "struc_2");
}

TEST_F(StructSyncTest, TheLibraryLeavesStructureTypesAlone) {
  tid_t id = make("Owned");
  add(id, "a", 0, dwrdflag(), 4, "int x;");
  uint32 ord = get_type_ordinal(idati, "Owned");
  qtype other = parse("char x;");
  // Even NTF_REPLACE does not help, by name or by ordinal, because the type belongs to the
  // structure and would no longer match it.
  EXPECT_FALSE(set_named_type(idati, "Owned", NTF_TYPE | NTF_REPLACE, other.c_str()));
  EXPECT_FALSE(set_numbered_type(idati, ord, NTF_REPLACE, "Owned", other.c_str()));
  EXPECT_FALSE(del_named_type(idati, "Owned", NTF_TYPE));
  EXPECT_NE(parse_decls(idati, "struct Owned { char c; };", PT_SIL), 0) << "a redefinition";
  EXPECT_EQ(local_type("Owned"), "struct {int a;} Owned");
  EXPECT_NE(get_struc(id), nullptr);
}

TEST_F(StructSyncTest, ImportingKeepsTheOrdinal) {
  define("struct Inner { int a; short b; short c; }; struct Outer { char c; struct Inner in; Inner "
         "*p; };");
  uint32 inner = get_type_ordinal(idati, "Inner"), outer = get_type_ordinal(idati, "Outer");
  uint32 count = get_ordinal_qty(idati);
  tid_t id = import_type(idati, -1, "Outer");
  ASSERT_NE(id, BADADDR);
  EXPECT_EQ(get_ordinal_qty(idati), count) << "no second ordinal";
  EXPECT_EQ(get_type_ordinal(idati, "Outer"), outer);
  EXPECT_EQ(get_type_ordinal(idati, "Inner"), inner);
  // Importing again finds the structure already made and returns its id.
  EXPECT_EQ(import_type(idati, -1, "Outer"), id);
  EXPECT_EQ(get_ordinal_qty(idati), count);
  // The types now come from the structures, with the same layout as declared.
  EXPECT_EQ(get_type_size(idati, make_typedef_ref("Outer").c_str()), 16u);
  // Renaming a member of the structure changes the printed type, which shows that the type now
  // follows the structure.
  ASSERT_TRUE(set_member_name(get_struc(id), 0, "tag"));
  EXPECT_EQ(local_type("Outer"), "struct {char tag; Inner in; Inner *p;} Outer");
}

TEST_F(StructSyncTest, AFailedImportLeavesTheTypesAsDeclared) {
  // The nested definition would need a structure named "Bad_in", a name another type has.
  define("typedef int Bad_in; struct Good { int g; }; struct Bad { struct Good good; struct { int "
         "x; } in; };");
  qstring before = local_type("Bad"), good = local_type("Good");
  uint32 count = get_ordinal_qty(idati);
  EXPECT_EQ(import_type(idati, -1, "Bad"), BADADDR);
  // Whatever the import made before it failed is undone, so Good does not stay a structure either.
  EXPECT_EQ(get_struc_qty(), 0u);
  EXPECT_EQ(get_ordinal_qty(idati), count);
  EXPECT_EQ(local_type("Bad"), before);
  EXPECT_EQ(local_type("Good"), good);
  // Replacing works only for a type that no structure owns, so success shows that the failed
  // import left no tie behind.
  EXPECT_TRUE(set_named_type(idati, "Good", NTF_TYPE | NTF_REPLACE, parse("int x;").c_str()))
      << "still a type of its own";
}

TEST_F(StructSyncTest, ArrayMembersAreDataOfTheirElement) {
  define("struct Two { int a; int b; };");
  tid_t id = make("Arrays");
  // The flag expected is that of the element, not of the array: dwrdflag() for int[2]. For an
  // array of structures it is byteflag(). Each declaration takes 8 bytes, as in 4 shorts of 2, so
  // one size check fits them all.
  struct {
    const char *decl;
    flags_t flag;
  } cases[] = {{"char x[8];", byteflag()},
               {"int x[2];", dwrdflag()},
               {"short x[4];", wordflag()},
               {"struct Two x[1];", byteflag()},
               {"__int64 x;", qwrdflag()}};
  ea_t off = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.decl);
    // The offset in the name keeps the names distinct: m0, m8, m10, m18 and m20 in hexadecimal.
    qstring name = qformat("m%X", off);
    // Added as a single byte on purpose: setting the type has to change the data flag and grow the
    // member to 8 bytes. It is the last member each time, so nothing stands in its way.
    add(id, name.c_str(), off, byteflag(), 1, c.decl);
    member_t *m = get_member(get_struc(id), off);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flag & DT_TYPE, c.flag & DT_TYPE);
    EXPECT_EQ(get_member_size(m), 8u);
    off += 8;
  }
}
