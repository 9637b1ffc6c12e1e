// Importing an ELF32 executable: read and validate the whole file first, then build a fresh
// database from it, step by step, and install it only when every step succeeded. Until then
// the current database is set aside untouched and comes back on any failure.
#include "loader/elf32.hpp"

#include <memory>

#include "ida.hpp"
#include "kernel/database.hpp"
#include "kernel/database_closing.hpp"
#include "kernel/output.hpp"
#include "loader/elf32_build.hpp"
#include "loader/elf32_pseudo.hpp"
#include "segment.hpp"

namespace {

bool build_database(elf32::build_context &ctx) {
  using step = bool (*)(elf32::build_context &);
  // Bytes as the dynamic linker leaves them, then items (data of symbols and relocations),
  // then code over what is left, then the references that need both.
  static const step steps[] = {
      elf32::build_segments,        elf32::build_extern_segment,
      elf32::build_relocated_bytes, elf32::build_names,
      elf32::build_symbol_data,     elf32::build_relocation_items,
      elf32::build_functions,       elf32::build_thunks,
      elf32::build_code_references, elf32::build_referenced_strings,
  };
  if (!ctx.dec.ok()) return ctx.fail("cannot start the x86 disassembler");
  for (step s : steps)
    if (!s(ctx)) return false;
  inf.minEA = getnseg(0)->startEA;
  inf.maxEA = getnseg(get_segm_qty() - 1)->endEA;
  return true;
}

}  // namespace

namespace elf32 {

bool import_image(const image &img, const char *path, std::string *error) {
  std::unique_ptr<database> previous = swap_database(std::make_unique<database>());
  build_context ctx(img);
  bool ok = build_database(ctx);
  if (!ok) *error = qstring(path) + ": " + ctx.error;
  // The side file's messages name the side file and its line.
  if (ok) ok = attach_pseudocode(path, ctx.symbol_addresses, error);
  if (!ok) {
    swap_database(std::move(previous));
    return false;
  }
  retire_database(std::move(previous));
  // What was left out of the file, once the import stands.
  for (const std::string &w : img.warnings) host_print((qstring(path) + ": " + w + "\n").c_str());
  return true;
}

}  // namespace elf32

bool import_elf32(const char *path, qstring *error) {
  elf32::image img;
  std::string message;
  if (!elf32::read_image(path, &img, &message)) {
    *error = qstring(path) + ": " + message;
    return false;
  }
  return elf32::import_image(img, path, error);
}
