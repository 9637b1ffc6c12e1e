/*
 * Builds the small databases the plug-in tests run on and reads types back from them as text.
 * build_database starts from an empty two-segment database, then declares types, adds functions
 * and lays out data, stopping at the first fatal failure. Types come before functions so that a
 * prototype can name them.
 */
#include "support/plugin_fixture.hpp"

#include "kernel/database.hpp"

namespace {

// Views outlive a database in the host; the fixture closes them with the database they show.
void close_views() {
  // The form is looked up again after each close; a close that fails ends the loop, which would
  // otherwise find the same form forever.
  for (TForm *form = find_tform("Pseudocode-A"); form != nullptr; form = find_tform("Pseudocode-A"))
    if (!close_pseudocode(form)) break;
}

struct close_views_at_exit : public ::testing::Environment {
  void TearDown() override { close_views(); }
};
// Registered during static initialisation; gtest owns the object and runs its TearDown after the
// last test, which covers suites that do not close their views themselves.
const auto *const views_closer = ::testing::AddGlobalTestEnvironment(new close_views_at_exit);

// The names of the structures and unions among the local types.
std::vector<std::string> declared_structs() {
  std::vector<std::string> names;
  // Ordinals start at 1, and the last one equals the quantity, hence the inclusive bound.
  for (uint32 ord = 1; ord <= get_ordinal_qty(idati); ++ord) {
    const type_t *type = nullptr;
    if (get_numbered_type(idati, ord, &type) && type != nullptr && is_type_struct(type[0]))
      names.push_back(get_numbered_type_name(idati, ord));
  }
  return names;
}

}  // namespace

void new_fixture_database() {
  close_views();
  new_database();
  add_two_segments();
}

void declare_types(const char *declarations) {
  if (declarations == nullptr || declarations[0] == '\0') return;
  ASSERT_EQ(parse_decls(idati, declarations, 0), 0) << declarations;
  // Collected first: an import must not shift the ordinals being walked.
  for (const std::string &name : declared_structs())
    ASSERT_NE(import_type(idati, -1, name.c_str()), BADADDR) << name;
}

void add_function_at(ea_t ea, const fixture_function &f) {
  // The code item comes first, then the function over the same 16 bytes, then the name and type at
  // its start.
  ASSERT_TRUE(create_insn_item(ea, fixture_function_size)) << f.name;
  ASSERT_TRUE(add_func(ea, ea + fixture_function_size, f.flags)) << f.name;
  ASSERT_TRUE(set_name(ea, f.name.c_str(), SN_NOCHECK)) << f.name;
  if (!f.prototype.empty()) {
    qstring name;
    qtype type, fields;
    ASSERT_TRUE(parse_decl(idati, f.prototype.c_str(), &name, &type, &fields, 0)) << f.prototype;
    ASSERT_TRUE(apply_tinfo(idati, ea, type.c_str(), fields.c_str(), TINFO_DEFINITE)) << f.name;
  }
  if (!f.pseudocode.empty()) db().pseudocode[ea] = f.pseudocode.c_str();
}

void put_data(const fixture_data &data) {
  ea_t ea = data.ea;
  // Each value takes four bytes: two dwords given for 0x403000 land at 0x403000 and 0x403004.
  for (uint32 value : data.dwords) {
    put_long(ea, value);
    ASSERT_TRUE(doDwrd(ea, 4)) << std::hex << ea;
    ea += 4;
  }
  if (!data.name.empty()) {
    ASSERT_TRUE(set_name(data.ea, data.name.c_str())) << data.name;
  }
}

void build_database(const fixture_database &fixture) {
  new_fixture_database();
  // A fatal assertion returns only from the helper it is in, so each step is followed by this
  // check before the next one builds on it.
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The code segment holds 0x1000 / 16 = 256 functions at most.
  ASSERT_LE(fixture.functions.size(), (TEXT_END - fixture_code_start) / fixture_function_size);
  declare_types(fixture.declarations.c_str());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ea_t ea = fixture_code_start;
  for (const fixture_function &f : fixture.functions) {
    add_function_at(ea, f);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ea += fixture_function_size;
  }
  for (const fixture_data &data : fixture.data) {
    put_data(data);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
  }
}

void build_database(const std::vector<fixture_function> &functions, const char *declarations) {
  build_database({functions, declarations != nullptr ? declarations : "", {}});
}

void plugin_database_test::TearDown() {
  // Views go first, while the database they show is still open.
  close_views();
  close_database();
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
