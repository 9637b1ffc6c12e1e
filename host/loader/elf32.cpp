// Importing an ELF32 executable: read and validate the whole file first, then build a fresh
// database from it, step by step, and install it only when every step succeeded. Until then
// the current database is set aside untouched and comes back on any failure.
#include "loader/elf32.hpp"

#include <memory>

#include "kernel/database.hpp"
#include "loader/elf32_build.hpp"
#include "loader/elf32_pseudo.hpp"

namespace {

bool build_database(elf32::build_context &ctx) {
  using step = bool (*)(elf32::build_context &);
  // Items first (data of symbols and relocations), then code over what is left, then the
  // references that need both.
  static const step steps[] = {
      elf32::build_segments,        elf32::build_extern_segment, elf32::build_names,
      elf32::build_symbol_data,     elf32::build_relocation_items, elf32::build_functions,
      elf32::build_thunks,          elf32::build_code_references,
      elf32::build_referenced_strings,
  };
  if (!ctx.dec.ok()) return ctx.fail("cannot start the x86 disassembler");
  for (step s : steps)
    if (!s(ctx)) return false;
  return true;
}

}  // namespace

bool import_elf32(const char *path, qstring *error) {
  elf32::image img;
  std::string message;
  if (!elf32::read_image(path, &img, &message)) {
    *error = qstring(path) + ": " + message;
    return false;
  }
  std::unique_ptr<database> previous = swap_database(std::make_unique<database>());
  elf32::build_context ctx(img);
  bool ok = build_database(ctx);
  if (!ok) message = qstring(path) + ": " + ctx.error;
  // The side file's messages name the side file and its line.
  if (ok) ok = elf32::attach_pseudocode(path, ctx.symbol_addresses, &message);
  if (!ok) {
    swap_database(std::move(previous));
    *error = message;
    return false;
  }
  return true;
}
