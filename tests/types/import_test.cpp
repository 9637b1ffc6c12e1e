// Importing local types into the structure list.
#include "types_fixture.hpp"

class ImportTest : public TypesTest {
 protected:
  // A flat copy of what the tests compare; struct_name stays empty for members that are not
  // structures.
  struct member_view {
    qstring name;
    ea_t off;
    asize_t size;
    bool is_struct;
    qstring struct_name;
  };
  // Lists the members in stored order. An id without a structure gives an empty list, so callers
  // check the size before indexing.
  std::vector<member_view> members(tid_t id) {
    std::vector<member_view> v;
    struc_t *s = get_struc(id);
    for (size_t i = 0; s != nullptr && i < s->memqty; ++i) {
      const member_t &m = s->members[i];
      member_view mv{get_member_name(m.id), m.soff, get_member_size(&m), isStruct(m.flag), ""};
      opinfo_t oi;
      // The embedded structure's id is not in member_t itself but in the operand information, so
      // it is fetched separately and only for structure members.
      if (mv.is_struct && retrieve_member_info(&m, &oi)) mv.struct_name = get_struc_name(oi.tid);
      v.push_back(mv);
    }
    return v;
  }
};

TEST_F(ImportTest, StructWithNestedMembers) {
  define(
      "struct Inner { int a; short b; short c; };\n"
      "struct Outer { char c; struct Inner in; int arr[2]; struct { int x; } anon; Inner *p; };");
  tid_t id = import_type(idati, -1, "Outer");
  ASSERT_NE(id, BADADDR);
  EXPECT_EQ(get_struc_name(id), "Outer");
  tid_t inner = get_struc_id("Inner");
  ASSERT_NE(inner, BADADDR);  // imported because Outer embeds it
  std::vector<member_view> m = members(id);
  ASSERT_EQ(m.size(), 5u);
  // c takes one byte and "in" is aligned to 4; its 8 bytes put arr at 12, and two ints more put
  // anon at 20. The unnamed structure is given a name made of the outer structure and the member.
  // The pointer p at 24 is an ordinary 4-byte member, which makes the total 28.
  struct {
    const char *name;
    ea_t off;
    asize_t size;
    const char *struct_name;
  } expected[] = {{"c", 0, 1, ""},
                  {"in", 4, 8, "Inner"},
                  {"arr", 12, 8, ""},
                  {"anon", 20, 4, "Outer_anon"},
                  {"p", 24, 4, ""}};
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].name, expected[i].name);
    EXPECT_EQ(m[i].off, expected[i].off) << expected[i].name;
    EXPECT_EQ(m[i].size, expected[i].size) << expected[i].name;
    EXPECT_EQ(m[i].struct_name, expected[i].struct_name) << expected[i].name;
  }
  EXPECT_EQ(get_struc_size(id), 28u);
  // Members keep their types.
  struc_t *s = get_struc(id);
  qvector<uchar> mt, mf;
  // Offset 24 is p. Its type still points to Inner by name, although the structure list shows it
  // as a plain member.
  ASSERT_TRUE(get_member_tinfo(get_member(s, 24), &mt, &mf));
  EXPECT_EQ(qtype(mt.begin(), mt.end()), make_ptr_type(make_typedef_ref("Inner").c_str()));
  // Importing again, or through the numbered name, finds the same structure.
  char num[32];
  create_numbered_type_name(get_type_ordinal(idati, "Outer"), num, sizeof(num));
  // The count is taken after the first import, so that a duplicate structure made by either
  // repeated import would show.
  size_t count = get_struc_qty();
  EXPECT_EQ(import_type(idati, -1, "Outer"), id);
  EXPECT_EQ(import_type(idati, -1, num), id);
  EXPECT_EQ(get_struc_qty(), count);
}

TEST_F(ImportTest, TrailingPaddingOfEmbeddedStructures) {
  // A structure keeps its type's trailing padding: embedded, it covers all of its type, and
  // an array of it is an array of the structure.
  define("struct Pad { int a; char b; }; struct HasPad { struct Pad p; char after; struct Pad "
         "two[2]; };");
  tid_t id = import_type(idati, -1, "HasPad");
  ASSERT_NE(id, BADADDR);
  std::vector<member_view> m = members(id);
  ASSERT_EQ(m.size(), 3u);
  // Pad has 5 bytes of members and is padded to 8 for its int. "after" therefore sits at 8, "two"
  // is aligned to 12, and its two elements take 16 bytes.
  EXPECT_EQ(m[0].size, 8u);
  EXPECT_EQ(m[0].struct_name, "Pad");
  EXPECT_EQ(m[1].off, 8u);
  EXPECT_EQ(m[2].off, 12u);
  EXPECT_EQ(m[2].size, 16u);
  EXPECT_TRUE(m[2].is_struct);
  EXPECT_EQ(m[2].struct_name, "Pad");
}

TEST_F(ImportTest, UnionsPositionsAndFailures) {
  define("union U { int i; char c[6]; }; typedef int NOTSTRUCT; typedef union U UT;");
  tid_t first = add_struc(BADADDR, "First");
  ASSERT_NE(first, BADADDR);
  // Position 0 puts the union before First, which moves to index 1; -1, used in the other calls,
  // appends.
  tid_t id = import_type(idati, 0, "U");
  ASSERT_NE(id, BADADDR);
  EXPECT_TRUE(get_struc(id)->is_union());
  EXPECT_EQ(get_struc_idx(id), 0u);  // inserted where asked
  EXPECT_EQ(get_struc_idx(first), 1u);
  std::vector<member_view> m = members(id);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].size, 6u);
  EXPECT_EQ(import_type(idati, -1, "UT"), id);  // a typedef imports what it names
  // Neither a typedef of a plain int nor an unknown name may leave a half-made structure behind,
  // so the count has to stay the same.
  size_t count = get_struc_qty();
  EXPECT_EQ(import_type(idati, -1, "NOTSTRUCT"), BADADDR);
  EXPECT_EQ(import_type(idati, -1, "Nothing"), BADADDR);
  EXPECT_EQ(get_struc_qty(), count);
  // A structure only the structure list knows is found by name.
  EXPECT_EQ(import_type(idati, -1, "First"), first);
}

TEST_F(ImportTest, KernelStructuresAreTypeNames) {
  tid_t id = add_struc(BADADDR, "KStruct");
  struc_t *s = get_struc(id);
  ASSERT_EQ(add_struc_member(s, "a", 0, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
  // A byte member of size 2 is a two-byte array. Starting at 8, it leaves bytes 4 to 7 undefined,
  // and the type made from the structure must cover them with a member of its own.
  ASSERT_EQ(add_struc_member(s, "b", 8, byteflag(), nullptr, 2), STRUC_ERROR_MEMBER_OK);
  qstring name;
  // No local type was declared by hand: the name can be parsed because adding the structure also
  // made it known as a type.
  qtype t = parse("KStruct dummy;", &name);
  EXPECT_EQ(t, make_typedef_ref("KStruct"));
  // 8 plus 2 bytes; the size is not rounded up to the alignment of the dword.
  EXPECT_EQ(get_type_size(idati, t.c_str()), 10u);
  qvector<type_member_t> ms;
  ASSERT_TRUE(get_udt_members(idati, t.c_str(), nullptr, &ms));
  ASSERT_EQ(ms.size(), 3u);  // a, the gap, b
  EXPECT_EQ(ms[2].name, "b");
  EXPECT_EQ(ms[2].offset, 8u);
}
