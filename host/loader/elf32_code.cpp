// Code: the PLT entries as thunks of what they jump to, and the references of every
// instruction: calls and jumps as code references, the addresses operands refer to as data
// references (immediates also as offsets).
#include <algorithm>
#include <set>

#include "bytes.hpp"
#include "funcs.hpp"
#include "ida.hpp"
#include "loader/elf32_build.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "xref.hpp"

namespace elf32 {
namespace {

// Decodes [start, end) one instruction after the other, creating the code items. Returns
// where decoding stopped: `end`, or the first address whose bytes are no instruction.
ea_t disassemble(build_context &ctx, ea_t start, ea_t end) {
  std::vector<uint8_t> buf(end - start);
  if (!get_many_bytes(start, buf.data(), ssize_t(buf.size()))) return start;
  ea_t ea = start;
  while (ea < end) {
    instruction insn;
    if (!ctx.dec.decode(buf.data() + (ea - start), end - ea, ea, &insn)) break;
    if (!create_insn_item(ea, insn.size)) break;
    ctx.code.put(insn);
    ea += insn.size;
  }
  return ea;
}

// The PLT sections and the size of their entries: 16 bytes, or 8 in .plt.got without
// landing marks.
uint32_t plt_entry_size(const section &s) {
  if (!s.allocated() || !s.executable() || !s.size) return 0;
  if (s.name == ".plt" || s.name == ".plt.sec") return 16;
  if (s.name == ".plt.got") return s.entsize == 16 ? 16 : 8;
  return 0;
}

// The GOT slot an indirect jump of a PLT entry goes through: an absolute address in
// position-dependent code, an offset from the GOT (in ebx) in position-independent code.
ea_t plt_slot(const image &img, const instruction &insn) {
  for (const operand_value &v : insn.values) {
    if (v.immediate || v.index != NO_REG) continue;
    if (v.base == NO_REG) return v.value;
    if (v.base == EBX && img.got_base != NO_ADDRESS) return img.got_base + v.value;
  }
  return BADADDR;
}

// What a GOT slot leads to, and the name of its thunk: an import's dword in "extern", a
// function of the object itself (exported, so called through its PLT), or the resolver an
// IRELATIVE relocation names.
bool slot_target(const build_context &ctx, ea_t slot, ea_t *target, std::string *name) {
  auto import = ctx.slot_imports.find(slot);
  if (import != ctx.slot_imports.end()) {
    *target = ctx.import_items.at(import->second);
    *name = import->second;
    return true;
  }
  auto own = ctx.slot_functions.find(slot);
  if (own == ctx.slot_functions.end()) return false;
  *target = own->second.first;
  *name = own->second.second;
  char buf[MAXNAMELEN];
  if (get_func(*target) == nullptr) return false;
  if (name->empty() && get_true_name(BADADDR, *target, buf, sizeof(buf))) *name = buf;
  return !name->empty();
}

void add_code_reference(const instruction &insn) {
  if (insn.direct && isEnabled(insn.target))
    add_cref(insn.ea, insn.target, insn.kind == flow::call ? fl_CN : fl_JN);
}

void add_data_reference(const code_reference &r) {
  if (r.immediate) {
    op_offset(r.from, r.opnum, REF_OFF32);
    add_dref(r.from, r.to, dr_O);
  } else {
    add_dref(r.from, r.to, r.taken ? dr_O : r.written ? dr_W : dr_R);
  }
}

// A C string of read-only data at `ea`, when its bytes are unexplored text up to a NUL.
void make_string_at(ea_t ea) {
  constexpr size_t MAX_LEN = 1024;
  segment_t *seg = getseg(ea);
  if (!seg || (seg->perm & (SEGPERM_WRITE | SEGPERM_EXEC)) || !isUnknown(getFlags(ea))) return;
  size_t len = 0;
  bool text = true;
  for (; len < MAX_LEN && ea + len < seg->endEA; ++len) {
    flags_t f = get_flags_ex(ea + ea_t(len), GFE_VALUE);
    uchar c = uchar(f & MS_VAL);
    if (!hasValue(f) || !isUnknown(f) || c == 0) break;
    if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') text = false;
  }
  bool terminated = ea + len < seg->endEA && get_byte(ea + ea_t(len)) == 0;
  if (text && terminated && len > 0) make_ascii_string(ea, len + 1, ASCSTR_C);
}

}  // namespace

bool build_thunks(build_context &ctx) {
  for (const section &s : ctx.img.sections) {
    uint32_t entry_size = plt_entry_size(s);
    if (entry_size == 0 || !isEnabled(s.addr)) continue;
    ea_t section_end = s.addr + s.size;
    disassemble(ctx, s.addr, section_end);
    for (const instruction &insn : ctx.code.range(s.addr, section_end)) {
      if (insn.kind != flow::jump || !insn.indirect) continue;
      ea_t target = BADADDR;
      std::string name;
      if (!slot_target(ctx, plt_slot(ctx.img, insn), &target, &name)) continue;
      // The thunk is the whole entry, which may begin with endbr32 before its jump.
      ea_t start = insn.ea - (insn.ea - s.addr) % entry_size;
      ea_t end = std::min<ea_t>(start + entry_size, section_end);
      if (get_func(start) || !add_func(start, end, FUNC_THUNK)) continue;
      name.insert(0, ".");
      set_name(start, name.c_str(), SN_NOCHECK | SN_NOWARN);
      set_thunk_target(get_func(start), target);
    }
  }
  return true;
}

bool build_code_references(build_context &ctx) {
  for (const instruction &insn : ctx.code) add_code_reference(insn);
  ctx.references = operand_references(ctx);
  for (const code_reference &r : ctx.references) add_data_reference(r);
  return true;
}

// Constant strings that code refers to (format strings and the like) become string items,
// as a disassembler's analysis makes them.
bool build_referenced_strings(build_context &ctx) {
  for (const code_reference &ref : ctx.references)
    if (ref.immediate || ref.taken) make_string_at(ref.to);
  return true;
}

}  // namespace elf32
