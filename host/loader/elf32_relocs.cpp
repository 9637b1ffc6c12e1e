// Bytes, items and data references described by the dynamic relocations. The bytes a
// symbol's relocation patches get the symbol's address (an import's dword in "extern" for an
// import), plus the addend the file keeps in them, as a loader would fill them in; GOT slots of
// imports point to the imports' dwords; absolute and relative relocations make their slots
// offsets to what they point to.
#include "bytes.hpp"
#include "loader/elf32_build.hpp"
#include "xref.hpp"

namespace elf32 {
namespace {

bool patches_four_bytes(uint8_t type) {
  constexpr uint8_t R_386_PC32 = 2;
  return type == R_386_32 || type == R_386_PC32 || type == R_386_GLOB_DAT ||
         type == R_386_JUMP_SLOT || type == R_386_RELATIVE || type == R_386_IRELATIVE;
}

// The image holds no offset whose dword would wrap around the address space.
bool in_database(ea_t ea) { return ea <= 0xFFFFFFFCu && isEnabled(ea) && isEnabled(ea + 3); }

// The address a symbol of a relocation stands for, BADADDR when unknown.
ea_t symbol_target(const build_context &ctx, const relocation &r) {
  if (r.symbol < 0) return BADADDR;
  const symbol &sym = ctx.img.dynamic_symbols[size_t(r.symbol)];
  auto import = ctx.import_items.find(sym.name);
  if (import != ctx.import_items.end()) return import->second;
  return sym.defined() && sym.shndx != SHN_ABS ? sym.value : BADADDR;
}

void make_offset(ea_t slot, ea_t target) {
  if (doDwrd(slot, 4) && isEnabled(target)) {
    op_offset(slot, 0, REF_OFF32);
    add_dref(slot, target, dr_O);
  }
}

}  // namespace

bool build_relocated_bytes(build_context &ctx) {
  for (const relocation &r : ctx.img.relocations) {
    if (!patches_four_bytes(r.type) || !in_database(r.offset)) continue;
    ctx.relocated.insert(r.offset);
    ea_t target = symbol_target(ctx, r);
    if (r.type == R_386_32 && target != BADADDR && hasValue(getFlags(r.offset)))
      put_long(r.offset, target + get_long(r.offset));
    bool own_code = r.symbol >= 0 && ctx.img.dynamic_symbols[size_t(r.symbol)].defined() &&
                    ctx.img.dynamic_symbols[size_t(r.symbol)].code();
    if ((r.type == R_386_JUMP_SLOT || r.type == R_386_GLOB_DAT) && own_code)
      ctx.slot_functions[r.offset] = {target, ctx.img.dynamic_symbols[size_t(r.symbol)].name};
    // The resolver of an IRELATIVE slot is named once the functions are known.
    if (r.type == R_386_IRELATIVE && hasValue(getFlags(r.offset)))
      ctx.slot_functions[r.offset] = {get_long(r.offset), ""};
  }
  return true;
}

bool build_relocation_items(build_context &ctx) {
  for (const relocation &r : ctx.img.relocations) {
    if (!in_database(r.offset)) continue;
    switch (r.type) {
      case R_386_RELATIVE:
      case R_386_IRELATIVE:
      case R_386_32:
        if (hasValue(getFlags(r.offset))) make_offset(r.offset, get_long(r.offset));
        break;
      case R_386_JUMP_SLOT:
      case R_386_GLOB_DAT: {
        ea_t target = symbol_target(ctx, r);
        if (target != BADADDR && isEnabled(target) && doDwrd(r.offset, 4))
          add_dref(r.offset, target, dr_O);
        break;
      }
      default:  // copies and the rest only matter to the dynamic linker
        break;
    }
  }
  return true;
}

}  // namespace elf32
