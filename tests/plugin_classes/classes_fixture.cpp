/*
 * Fills a test database from C text: declared structs become database structures, and a source
 * function becomes a 16-byte code item with its name, prototype and pseudocode.
 */
#include "classes_fixture.hpp"

#include "kernel/database.hpp"

void declare_types(const char *declarations) {
  ASSERT_EQ(parse_decls(idati, declarations, 0), 0) << declarations;
  // Type ordinals count from 1, so the quantity itself is the last one to visit.
  for (uint32 ord = 1; ord <= get_ordinal_qty(idati); ++ord) {
    const type_t *type = nullptr;
    if (get_numbered_type(idati, ord, &type) && type != nullptr && is_type_struct(type[0])) {
      ASSERT_NE(import_type(idati, -1, get_numbered_type_name(idati, ord)), BADADDR);
    }
  }
}

void source_function_at(ea_t ea, const source_function &f) {
  ASSERT_TRUE(create_insn_item(ea, 16)) << f.name;
  ASSERT_TRUE(add_func(ea, ea + 16)) << f.name;
  ASSERT_TRUE(set_name(ea, f.name)) << f.name;
  qstring name;
  qtype type, fields;
  ASSERT_TRUE(parse_decl(idati, f.prototype, &name, &type, &fields, 0)) << f.prototype;
  ASSERT_TRUE(apply_tinfo(idati, ea, type.c_str(), fields.c_str(), TINFO_DEFINITE));
  db().pseudocode[ea] = f.pseudocode;
}
