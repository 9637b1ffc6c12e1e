// Local types and the structures that own theirs, through a save and a reload: ordinals stay
// where "#N" references expect them, and a structure's type is written once, with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "kernel/database.hpp"
#include "loader.hpp"
#include "struct.hpp"
#include "support/unique_temp_path.hpp"
#include "typeinf.hpp"

namespace {

// Builds local types and structures that refer to each other by ordinal, saves and reloads them,
// and compares the printed types and the file text before and after. Other tests open files whose
// types and structures collide, or whose ordinals reach the upper limit. The helpers turn files
// and types into strings, so that a whole state can be compared with a plain equality. The type
// library belongs to the open database, so idati is asked for again at each use.
std::string temp_path(const char *name) { return unique_temp_path(name); }

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path);
  out << text;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// An ordinal without a type gives an empty string. Holes therefore take part in the comparison,
// and a hole that gets filled or closed up by a reload shows as a difference.
qstring one_line(uint32 ord) {
  const type_t *type = nullptr;
  const p_list *fields = nullptr;
  if (!get_numbered_type(idati, ord, &type, &fields)) return "";
  return print_type(idati, type, get_numbered_type_name(idati, ord), fields, true);
}

}  // namespace

TEST(qdb_local_types, ordinals_and_structure_types_survive_a_reload) {
  new_database();
  // 1: a structure, 2: a deleted one (a hole), 3: a typedef pointing to 1 by number,
  // 4: a declared structure imported into the list.
  ASSERT_EQ(parse_decls(idati, "typedef int placeholder;", PT_SIL), 0);
  // Deleting the type again leaves the library with a used and freed entry before the first
  // structure is added.
  ASSERT_TRUE(del_named_type(idati, "placeholder", NTF_TYPE));
  tid_t node = add_struc(BADADDR, "Node");
  ASSERT_EQ(add_struc_member(get_struc(node), "value", 0, dwrdflag(), nullptr, 4),
            STRUC_ERROR_MEMBER_OK);
  tid_t gone = add_struc(BADADDR, "Gone");
  // The ordinal is looked up and not assumed, so the reference built from it names Node whatever
  // the deleted placeholder did to the numbering.
  uint32 node_ord = get_type_ordinal(idati, "Node");
  char numbered[32];
  ASSERT_NE(create_numbered_type_name(int32(node_ord), numbered, sizeof(numbered)), 0u);
  // The pointer refers to Node through its number and not its name. It stays right after a reload
  // only if Node gets the same ordinal back.
  qtype ptr = make_ptr_type(make_typedef_ref(numbered).c_str());
  ASSERT_TRUE(set_named_type(idati, "NodePtr", NTF_TYPE, ptr.c_str()));
  // Gone is deleted only after NodePtr has been added, so NodePtr cannot have taken its ordinal
  // and the hole lies among types still in use.
  ASSERT_TRUE(del_struc(get_struc(gone)));
  ASSERT_EQ(parse_decls(idati, "struct Pair { int a; int b; };", PT_SIL), 0);
  // Pair now exists both as a declared type and as a structure, the case in which a save could
  // write it twice.
  ASSERT_NE(import_type(idati, -1, "Pair"), BADADDR);
  // The structure's member points to the typedef's target through its number too.
  ASSERT_EQ(add_struc_member(get_struc(node), "next", 4, dwrdflag(), nullptr, 4),
            STRUC_ERROR_MEMBER_OK);
  struc_t *s = get_struc(node);
  ASSERT_TRUE(set_member_tinfo(idati, s, get_member(s, 4), 0, ptr.c_str(), nullptr, 0));

  uint32 qty = get_ordinal_qty(idati);
  std::vector<qstring> before;
  // Ordinals start at 1, so ordinal N is kept at index N - 1.
  for (uint32 ord = 1; ord <= qty; ++ord) before.push_back(one_line(ord));

  qstring error;
  const std::string first = temp_path("local_types_1.qdb"), second = temp_path("local_types_2.qdb");
  ASSERT_TRUE(save_database(first.c_str(), &error)) << error;
  std::string text = read_file(first);
  EXPECT_EQ(occurrences(text, "Pair"), 1u) << "the structure's type is not written again\n" << text;
  close_database();
  ASSERT_TRUE(open_database(first.c_str(), &error)) << error;
  ASSERT_EQ(get_ordinal_qty(idati), qty);
  for (uint32 ord = 1; ord <= qty; ++ord)
    EXPECT_EQ(one_line(ord), before[ord - 1]) << "ordinal " << ord;
  EXPECT_EQ(get_type_ordinal(idati, "Node"), node_ord);
  // Node and Pair; Gone was deleted before the save and must not come back.
  EXPECT_EQ(get_struc_qty(), 2u);
  ASSERT_TRUE(save_database(second.c_str(), &error)) << error;
  // Comparing the whole text also covers what the checks above do not look at, such as the order
  // of entries and the members' types.
  EXPECT_EQ(read_file(second), text) << "a reloaded database saves the same";
  close_database();
  std::remove(first.c_str());
  std::remove(second.c_str());
}

// Each body is put into a complete file and opened over a new database that holds only "Kept".
// Ordinal 1048576 is the highest allowed, so a file that uses it leaves no number for a structure
// that names none, and ordinal 0 lies below the range.
TEST(qdb_local_types, a_type_in_the_way_of_a_structure_is_reported) {
  struct bad_case {
    const char *what;
    const char *body;
    const char *message;
  } cases[] = {
      {"ordinal taken", R"("local_types": [{"ordinal": 1, "decl": "typedef int T;"}],
        "structures": [{"name": "S", "ordinal": 1, "members": []}])",
       "ordinal"},
      {"name taken", R"("local_types": ["typedef int S;"],
        "structures": [{"name": "S", "members": []}])",
       "S"},
      {"ordinal out of range", R"("local_types": [{"ordinal": 0, "decl": "typedef int T;"}])",
       "ordinal out of range"},
      {"structure without an ordinal in a full library",
       R"("local_types": [{"ordinal": 1048576, "decl": "typedef int last_t;"}],
        "structures": [{"name": "S", "members": []}])",
       "structures[0].name: no ordinal is left for its local type"},
      {"garbled declaration", R"("local_types": [{"ordinal": 2, "decl": "struct T {"}])",
       "bad declaration"},
  };
  const std::string path = temp_path("bad_local_types.qdb");
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.what);
    new_database();
    ASSERT_TRUE(add_struc(BADADDR, "Kept") != BADADDR);
    write_file(path,
               std::string(R"({"format": "quillon-database", "version": 1, )") + c.body + "}");
    qstring error;
    EXPECT_FALSE(open_database(path.c_str(), &error));
    EXPECT_NE(error.find(c.message), qstring::npos) << error;
    EXPECT_NE(get_struc_id("Kept"), BADADDR) << "the open database stays";
    // An ordinal of 0 means that no type has that name. The local type of "Kept" has to survive
    // along with the structure itself.
    EXPECT_NE(get_type_ordinal(idati, "Kept"), 0u);
  }
  std::remove(path.c_str());
}

// The highest ordinal a file may name is also the last one the library hands out: what was
// opened can be saved and opened again, and a type beyond it is refused when it is declared.
TEST(qdb_local_types, a_type_at_the_highest_ordinal_survives_a_reload) {
  const std::string path = temp_path("last_ordinal.qdb");
  // S names its ordinal, 7, because with the last one taken there is no next number to give it.
  write_file(path, R"({"format": "quillon-database", "version": 1,
    "local_types": [{"ordinal": 1048576, "decl": "typedef int last_t;"}],
    "structures": [{"name": "S", "ordinal": 7, "members": [{"name": "a", "offset": 0, "kind": "dword"}]}]})");
  qstring error;
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  EXPECT_EQ(get_type_ordinal(idati, "last_t"), 1048576u);
  EXPECT_NE(parse_decls(idati, "typedef char beyond_t;", PT_SIL), 0);
  EXPECT_NE(std::string(parse_decl_error()).find("the local type library is full"),
            std::string::npos)
      << parse_decl_error();
  EXPECT_EQ(get_type_ordinal(idati, "beyond_t"), 0u);
  // A structure needs an ordinal for its local type, so a full library stops add_struc too.
  EXPECT_EQ(add_struc(BADADDR, "Beyond"), BADADDR);
  // Neither refused type may have left anything behind that would keep the file from being written
  // or read again.
  ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  EXPECT_EQ(get_type_ordinal(idati, "last_t"), 1048576u);
  EXPECT_EQ(get_type_ordinal(idati, "S"), 7u);
  close_database();
  std::remove(path.c_str());
}
