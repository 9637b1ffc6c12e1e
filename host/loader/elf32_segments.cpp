// Segments: one per section that occupies memory, as a disassembler shows an ELF file
// (.init, .plt, .text, .rodata, .data, .bss ...); a file without section headers gets one
// segment per loadable program header. Imports get dwords of their own in "extern".
#include <algorithm>
#include <set>

#include "bytes.hpp"
#include "loader/elf32_build.hpp"
#include "name.hpp"
#include "segment.hpp"

namespace elf32 {
namespace {

const char *class_of(const section &s) {
  if (s.executable()) return "CODE";
  if (!s.has_bytes()) return "BSS";
  return s.writable() ? "DATA" : "CONST";
}

uchar perm_of(uint32_t pf) {
  return uchar(((pf & PF_R) ? SEGPERM_READ : 0) | ((pf & PF_W) ? SEGPERM_WRITE : 0) |
               ((pf & PF_X) ? SEGPERM_EXEC : 0));
}

// A section name of other bytes than printable ASCII (a damaged or hostile file) names no
// segment: the database keeps names as text, and saving such bytes would fail.
bool printable(const std::string &name) {
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

bool add_section_segments(build_context &ctx) {
  const image &img = ctx.img;
  for (size_t i = 1; i < img.sections.size(); ++i) {
    const section &s = img.sections[i];
    constexpr uint32_t SHF_TLS = 0x400;
    if (!s.allocated() || s.size == 0 || (s.type == SHT_NOBITS && (s.flags & SHF_TLS))) continue;
    const uint8_t *bytes = s.has_bytes() ? img.bytes.data() + s.offset : nullptr;
    uint32_t pf = PF_R | (s.writable() ? PF_W : 0) | (s.executable() ? PF_X : 0);
    std::string name = s.name.empty() || !printable(s.name) ? "seg" + std::to_string(i) : s.name;
    if (!add_segm(s.addr, s.addr + s.size, name.c_str(), class_of(s), perm_of(pf), bytes,
                  bytes ? s.size : 0))
      return ctx.fail("cannot add segment " + name);
  }
  return true;
}

bool add_load_segments(build_context &ctx) {
  const image &img = ctx.img;
  for (size_t i = 0; i < img.loads.size(); ++i) {
    const load_segment &l = img.loads[i];
    if (l.memsz == 0) continue;
    std::string name = "LOAD" + std::to_string(i);
    const char *sclass = (l.flags & PF_X) ? "CODE" : (l.flags & PF_W) ? "DATA" : "CONST";
    if (!add_segm(l.vaddr, l.vaddr + l.memsz, name.c_str(), sclass, perm_of(l.flags),
                  img.bytes.data() + l.offset, l.filesz))
      return ctx.fail("cannot add segment " + name);
  }
  return true;
}

}  // namespace

bool build_segments(build_context &ctx) {
  bool any_section = std::any_of(ctx.img.sections.begin(), ctx.img.sections.end(),
                                 [](const section &s) { return s.allocated() && s.size; });
  if (!(any_section ? add_section_segments(ctx) : add_load_segments(ctx))) return false;
  return get_segm_qty() > 0 || ctx.fail("nothing to load");
}

// The imported names, in the order the relocations first mention them: functions called
// through the PLT and data reached through the GOT, all undefined in the executable.
static std::vector<std::string> import_names(const image &img) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const relocation &r : img.relocations) {
    if (r.symbol < 0) continue;
    if (r.type != R_386_JUMP_SLOT && r.type != R_386_GLOB_DAT && r.type != R_386_32) continue;
    const symbol &sym = img.dynamic_symbols[size_t(r.symbol)];
    if (sym.defined() || sym.name.empty()) continue;
    if (seen.insert(sym.name).second) names.push_back(sym.name);
  }
  return names;
}

bool build_extern_segment(build_context &ctx) {
  std::vector<std::string> names = import_names(ctx.img);
  if (names.empty()) return true;
  uint64_t top = 0;
  for (int i = 0; i < get_segm_qty(); ++i) top = std::max<uint64_t>(top, getnseg(i)->endEA);
  uint64_t start = (top + 15) & ~uint64_t(15);
  uint64_t end = start + 4 * uint64_t(names.size());
  if (end > 0xFFFFFFF0ull) return ctx.fail("no room for the extern segment");
  if (!add_segm(ea_t(start), ea_t(end), "extern", "XTRN", 0))
    return ctx.fail("cannot add segment extern");
  ea_t ea = ea_t(start);
  for (const std::string &name : names) {
    doDwrd(ea, 4);
    set_name(ea, name.c_str(), SN_NOCHECK | SN_NOWARN);
    ctx.import_items[name] = ea;
    ea += 4;
  }
  // The GOT slots the dynamic linker fills with those imports.
  for (const relocation &r : ctx.img.relocations)
    if (r.symbol >= 0 && (r.type == R_386_JUMP_SLOT || r.type == R_386_GLOB_DAT)) {
      const std::string &name = ctx.img.dynamic_symbols[size_t(r.symbol)].name;
      if (ctx.import_items.count(name) == 0) continue;
      ctx.slot_imports[r.offset] = name;
      // A data import's GOT slot is named after what it points to, as IDA names it; the
      // PLT's slots keep their dummy names.
      if (r.type == R_386_GLOB_DAT && !has_user_name(getFlags(r.offset)))
        set_name(r.offset, (name + "_ptr").c_str(), SN_NOCHECK | SN_NOWARN);
    }
  return true;
}

}  // namespace elf32
