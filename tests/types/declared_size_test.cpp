// A structure imported from a local type keeps the type's size, trailing padding included, and
// its local type (the mirror made from its members) keeps the declared layout: through member
// edits and through a database file.
#include <fstream>

#include "loader.hpp"
#include "struct.hpp"
#include "support/unique_temp_path.hpp"
#include "types_fixture.hpp"

class DeclaredSizeTest : public TypesTest {
 protected:
  size_t type_size(const char *name) {
    return get_type_size(idati, make_typedef_ref(name).c_str());
  }
  // Member offsets of the local type of that name.
  std::vector<uint32> type_offsets(const char *name) {
    std::vector<uint32> v;
    qtype t = make_typedef_ref(name);
    qvector<type_member_t> ms;
    EXPECT_TRUE(get_udt_members(idati, t.c_str(), nullptr, &ms)) << name;
    for (const type_member_t &m : ms) v.push_back(m.offset);
    return v;
  }
  tid_t import(const char *name) {
    tid_t id = import_type(idati, -1, name);
    EXPECT_NE(id, BADADDR) << name;
    return id;
  }
};

TEST_F(DeclaredSizeTest, ImportKeepsTheSizeOfTheType) {
  struct {
    const char *decl;
    const char *name;
    asize_t size;         // sizeof by the declaration
    ea_t last_end;        // where the last member ends
    const char *printed;  // the mirror: the declaration as it was
  } cases[] = {
      {"struct S1 { int a; char b; };", "S1", 8, 5, "struct {int a; char b;} S1"},
      {"struct S2 { char a; int b; char c; };", "S2", 12, 9, "struct {char a; int b; char c;} S2"},
      {"#pragma pack(push, 1)\nstruct S3 { char a; int b; char c; };\n#pragma pack(pop)", "S3", 6,
       6, nullptr},
      {"struct S4 { short a; char b; };", "S4", 4, 3, "struct {__int16 a; char b;} S4"},
  };
  for (const auto &c : cases) {
    define(c.decl);
    std::vector<uint32> declared = type_offsets(c.name);
    ASSERT_EQ(type_size(c.name), c.size) << c.name;
    tid_t id = import(c.name);
    struc_t *s = get_struc(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(get_struc_size(id), c.size) << c.name;
    EXPECT_EQ(get_max_offset(s), c.size) << c.name;
    ASSERT_EQ(s->memqty, declared.size()) << c.name << ": the padding is no member";
    EXPECT_EQ(s->members[s->memqty - 1].eoff, c.last_end) << c.name;
    EXPECT_EQ(type_size(c.name), c.size) << c.name << ": the mirror keeps the size";
    EXPECT_EQ(type_offsets(c.name), declared) << c.name;
    if (c.printed != nullptr) {
      EXPECT_EQ(local_type(c.name), c.printed);
    }
  }
}

TEST_F(DeclaredSizeTest, EmbeddedAndArraysTakeTheWholeSize) {
  define("struct Pad { int a; char b; };\n"
         "struct HasPad { struct Pad p; char after; struct Pad two[2]; struct Pad *ptr; };");
  tid_t id = import("HasPad");
  tid_t pad = get_struc_id("Pad");
  ASSERT_NE(pad, BADADDR);
  EXPECT_EQ(get_struc_size(pad), 8u);
  struc_t *s = get_struc(id);
  ASSERT_EQ(s->memqty, 4u);
  struct {
    ea_t off;
    asize_t size;
  } expect[] = {{0, 8}, {8, 1}, {12, 16}, {28, 4}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s->members[i].soff, expect[i].off) << i;
    EXPECT_EQ(get_member_size(&s->members[i]), expect[i].size) << i;
  }
  for (size_t i : {0, 2}) {
    EXPECT_TRUE(isStruct(s->members[i].flag)) << i << ": Pad, whole, and an array of Pad";
    EXPECT_EQ(get_sptr(&s->members[i]), get_struc(pad)) << i;
  }
  EXPECT_EQ(get_struc_size(id), 32u);
  EXPECT_EQ(type_size("HasPad"), 32u);
  EXPECT_EQ(type_offsets("HasPad"), (std::vector<uint32>{0, 8, 12, 28}));
  // A member typed with the structure takes all of it too.
  tid_t user = add_struc(BADADDR, "User");
  ASSERT_EQ(add_struc_member(get_struc(user), "x", 0, byteflag(), nullptr, 1),
            STRUC_ERROR_MEMBER_OK);
  qtype t = parse("Pad x[3];");
  ASSERT_TRUE(set_member_tinfo(idati, get_struc(user), get_member(get_struc(user), 0), 0, t.c_str(),
                               nullptr, 0));
  EXPECT_EQ(get_struc_size(user), 24u);
}

// The declared size is a floor: a member past it grows the structure; deleting the member that
// ends exactly at it gives it up (the structure shrinks, as when the last field is undefined),
// deleting one that ends inside the padding keeps it. The mirror follows with a trailing gap.
TEST_F(DeclaredSizeTest, MemberEditsAndTheDeclaredSize) {
  define("struct P { int a; char b; }; struct Q { int a; int b; };");
  tid_t p = import("P");
  struc_t *s = get_struc(p);
  ASSERT_EQ(add_struc_member(s, "c", 8, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(get_struc_size(p), 12u);
  ASSERT_TRUE(del_struc_member(s, 8));
  EXPECT_EQ(get_struc_size(p), 8u) << "back to the declared size";
  ASSERT_TRUE(del_struc_member(s, 4));
  EXPECT_EQ(get_struc_size(p), 8u) << "b ended inside the padding";
  EXPECT_EQ(local_type("P"), "struct {int a; _BYTE gap4[4];} P");
  EXPECT_EQ(type_size("P"), 8u);
  ASSERT_EQ(add_struc_member(s, "d", 5, byteflag(), nullptr, 1), STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(type_offsets("P"), (std::vector<uint32>{0, 4, 5, 6}));
  EXPECT_EQ(type_size("P"), 8u);

  tid_t q = import("Q");
  ASSERT_EQ(get_struc_size(q), 8u);
  ASSERT_TRUE(del_struc_member(get_struc(q), 4));
  EXPECT_EQ(get_struc_size(q), 4u) << "b made the declared end";
  ASSERT_EQ(add_struc_member(get_struc(q), "c", 4, byteflag(), nullptr, 1), STRUC_ERROR_MEMBER_OK);
  EXPECT_EQ(get_struc_size(q), 5u);
}

TEST_F(DeclaredSizeTest, TheSizeSurvivesADatabaseFile) {
  define("struct Pad { int a; char b; }; struct HasPad { struct Pad p; char after; struct Pad "
         "two[2]; };");
  import("HasPad");
  std::string path = unique_temp_path("pad.qdb");
  qstring error;
  ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
  qstring before = local_type("HasPad");
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  EXPECT_EQ(get_struc_size(get_struc_id("Pad")), 8u);
  EXPECT_EQ(get_struc_size(get_struc_id("HasPad")), 28u);
  EXPECT_EQ(local_type("HasPad"), before);
  EXPECT_EQ(type_size("Pad"), 8u);
  std::remove(path.c_str());
}

TEST_F(DeclaredSizeTest, DatabaseFilesWithAndWithoutASize) {
  struct {
    const char *size_field;  // text after the structure's name
    asize_t size;            // 0: the file is rejected
  } cases[] = {
      {"", 5},  // says nothing: as long as its members
      {R"(, "size": 8)", 8},
      {R"(, "size": 3)", 5},  // below the members: they decide
      {R"(, "size": -1)", 0},
      {R"(, "size": "x")", 0},
  };
  for (const auto &c : cases) {
    std::string path = unique_temp_path("s.qdb");
    std::ofstream(path) << R"({"version": 1, "structures": [{"name": "S")" << c.size_field
                        << R"(, "members": [{"name": "a", "offset": 0, "kind": "dword"},
                                            {"name": "b", "offset": 4, "kind": "byte"}]}]})";
    qstring error;
    bool opened = open_database(path.c_str(), &error);
    std::remove(path.c_str());
    ASSERT_EQ(opened, c.size != 0) << c.size_field << ": " << error;
    if (!opened) {
      EXPECT_NE(error.find("structures[0].size"), qstring::npos) << error;
      continue;
    }
    EXPECT_EQ(get_struc_size(get_struc_id("S")), c.size) << c.size_field;
    EXPECT_EQ(type_size("S"), c.size) << c.size_field;
  }
}
