// Items and data references described by the dynamic relocations: the GOT slots of imports
// point to the imports' dwords in "extern"; absolute and relative relocations make their
// slots offsets to what they point to.
#include "bytes.hpp"
#include "loader/elf32_build.hpp"
#include "xref.hpp"

namespace elf32 {

bool build_relocation_items(build_context &ctx) {
  const image &img = ctx.img;
  for (const relocation &r : img.relocations) {
    // The image holds no offset whose dword would wrap around the address space.
    if (uint64_t(r.offset) + 4 > 0x100000000ull || !isEnabled(r.offset) || !isEnabled(r.offset + 3))
      continue;
    if (r.type == R_386_RELATIVE) {
      ea_t target = get_long(r.offset);
      if (doDwrd(r.offset, 4) && isEnabled(target)) {
        op_offset(r.offset, 0, REF_OFF32);
        add_dref(r.offset, target, dr_O);
      }
      continue;
    }
    // Copies and the rest only matter to the dynamic linker.
    if (r.symbol < 0 ||
        (r.type != R_386_JUMP_SLOT && r.type != R_386_GLOB_DAT && r.type != R_386_32))
      continue;
    const symbol &sym = img.dynamic_symbols[size_t(r.symbol)];
    auto import = ctx.import_items.find(sym.name);
    ea_t target = import != ctx.import_items.end() ? import->second
                  : sym.defined()                  ? sym.value
                                                   : BADADDR;
    if (target != BADADDR && isEnabled(target) && doDwrd(r.offset, 4))
      add_dref(r.offset, target, dr_O);
  }
  return true;
}

}  // namespace elf32
