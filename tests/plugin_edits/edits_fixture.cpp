/*
 * Builds small databases for the pseudocode command tests and reads variable types and prototypes
 * back as text. build_database has to run first: it replaces the current database and lays the
 * functions out 16 bytes apart in the order given, and the other helpers then find them by name.
 * Open views are closed before each replacement and once more after the last test.
 */
#include "edits_fixture.hpp"

#include <gtest/gtest.h>

#include "kernel/database.hpp"

namespace {

// Views outlive a database in the host; the fixture closes them with the database they show.
void close_views() {
  // The form is searched for again each round because the one just closed is gone. A refused close
  // ends the loop, which would otherwise find the same form forever.
  for (TForm *form = find_tform("Pseudocode-A"); form != nullptr; form = find_tform("Pseudocode-A"))
    if (!close_pseudocode(form)) break;
}

struct close_views_at_exit : public ::testing::Environment {
  void TearDown() override { close_views(); }
};
const auto *const views_closer = ::testing::AddGlobalTestEnvironment(new close_views_at_exit);

}  // namespace

void build_database(const std::vector<fixture_function> &functions, const char *declarations) {
  close_views();
  new_database();
  // One slot more than there are functions, so the segment is never empty: two functions give 48
  // bytes, none gives 16.
  const ea_t end = fixture_code_start + 16 * ea_t(functions.size() + 1);
  ASSERT_TRUE(add_segm(fixture_code_start, end, ".text", "CODE", 5));
  if (declarations != nullptr) {
    ASSERT_EQ(parse_decls(idati, declarations, 0), 0) << declarations;
    // The structures are in the structure list, as those a user edits there are; their local
    // types are then made from them.
    std::vector<std::string> structs;
    // Ordinals start at 1. Names are collected first and imported afterwards, so the import cannot
    // disturb the walk over the types.
    for (uint32 ord = 1; ord <= get_ordinal_qty(idati); ++ord) {
      const type_t *type = nullptr;
      if (get_numbered_type(idati, ord, &type) && type != nullptr && is_type_struct(type[0]))
        structs.push_back(get_numbered_type_name(idati, ord));
    }
    for (const std::string &name : structs)
      ASSERT_NE(import_type(idati, -1, name.c_str()), BADADDR) << name;
  }
  ea_t ea = fixture_code_start;
  for (const fixture_function &f : functions) {
    ASSERT_TRUE(add_func(ea, ea + 16)) << f.name;
    ASSERT_TRUE(set_name(ea, f.name.c_str())) << f.name;
    qstring name;
    qtype type, fields;
    ASSERT_TRUE(parse_decl(idati, f.prototype.c_str(), &name, &type, &fields, 0)) << f.prototype;
    ASSERT_TRUE(apply_tinfo(idati, ea, type.c_str(), fields.c_str(), TINFO_DEFINITE));
    db().pseudocode[ea] = f.pseudocode.c_str();
    ea += 16;
  }
}

ea_t function_address(const char *name) { return get_name_ea(BADADDR, name); }

vdui_t *open_view(const char *function_name) {
  const ea_t ea = function_address(function_name);
  return ea == BADADDR ? nullptr : open_pseudocode(ea, -1);
}

std::string lvar_type_text(vdui_t *vu, const char *var_name) {
  lvars_t *lvars = vu->cfunc->get_lvars();
  const int idx = lvars != nullptr ? lvars->find_by_name(var_name) : -1;
  return idx < 0 ? std::string() : std::string((*lvars)[idx].tif.print());
}

std::string prototype_text(const char *function_name) {
  qtype type, fields;
  if (!get_tinfo(function_address(function_name), &type, &fields)) return std::string();
  return print_type(idati, type.c_str(), function_name, fields.c_str());
}
