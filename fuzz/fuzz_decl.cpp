// Fuzz target of the declaration parser: any text either fails with a message or parses into
// a well-formed type whose printed form parses again; the library changes only on success.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/database.hpp"
#include "typeinf.hpp"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

void exercise(const char *text, int flags) {
  qstring name;
  qtype type, fields;
  uint32 before = get_ordinal_qty(idati);
  if (!parse_decl(idati, text, &name, &type, &fields, flags | PT_SIL)) {
    check(get_ordinal_qty(idati) == before);
    check(*parse_decl_error() != '\0');
    return;
  }
  check(is_valid_type(type.c_str()));
  get_type_size(idati, type.c_str());
  char line[1024];
  print_type_to_one_line(line, sizeof(line), idati, type.c_str(), name.c_str(), nullptr,
                         fields.c_str());
  qstring multi;
  int pflags = PRTYPE_MULTI | PRTYPE_PRAGMA | PRTYPE_SEMI | PRTYPE_KEEPNUM;
  if ((flags & PT_TYP) != 0) pflags |= PRTYPE_TYPE;
  check(print_type_to_qstring(&multi, nullptr, 2, 40, pflags, idati, type.c_str(), name.c_str(),
                              nullptr, fields.c_str()) > 0);
  qtype again;
  check(parse_decl(idati, multi.c_str(), nullptr, &again, nullptr, flags | PT_SIL));
  func_type_info_t fi;
  if (build_funcarg_info(idati, type.c_str(), fields.c_str(), &fi, 0) >= 0) {
    qtype t2, f2;
    check(build_func_type(&t2, &f2, fi));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  swap_database(std::make_unique<database>());
  std::string text(reinterpret_cast<const char *>(data), size);
  // Stop at an embedded NUL as a C string does.
  text.resize(strlen(text.c_str()));
  if (parse_decls(idati, "struct Known { int a; char b; }; typedef struct Known KT;", PT_SIL) != 0)
    abort();
  exercise(text.c_str(), PT_VAR);
  exercise(text.c_str(), PT_TYP);
  uint32 before = get_ordinal_qty(idati);
  if (parse_decls(idati, text.c_str(), PT_SIL) != 0) {
    check(get_ordinal_qty(idati) == before);
  } else {
    for (uint32 ord = 1; ord <= get_ordinal_qty(idati); ++ord)
      if (const char *n = get_numbered_type_name(idati, ord); n != nullptr)
        import_type(idati, -1, n);
  }
  // The types go with their run: a run that frees all it allocates spares the fuzzer a second
  // run to tell a leak from state kept on purpose.
  swap_database(std::make_unique<database>());
  return 0;
}
