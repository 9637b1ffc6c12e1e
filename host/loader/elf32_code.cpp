// Code: functions from the function symbols (with their sizes) and the entry point, their
// instructions by linear disassembly, the PLT entries as thunks of the imports, and the
// references of every instruction: calls and jumps as code references, constants that are
// addresses of the database as data references (immediates also as offsets).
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

bool executable_at(ea_t ea) {
  segment_t *s = getseg(ea);
  return s && (s->perm & SEGPERM_EXEC);
}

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
    ctx.code[ea] = insn;
    ea += insn.size;
  }
  return ea;
}

std::vector<ea_t> function_starts(const build_context &ctx, std::map<ea_t, uint32_t> *sizes) {
  std::set<ea_t> starts;
  for (const symbol &s : ctx.symbols()) {
    if (s.type != STT_FUNC || !s.defined() || !executable_at(s.value)) continue;
    starts.insert(s.value);
    uint32_t &size = (*sizes)[s.value];
    size = std::max(size, s.size);
  }
  starts.insert(ctx.img.entry);
  return {starts.begin(), starts.end()};
}

const section *plt_section_at(const image &img, ea_t ea, uint32_t *entry_size) {
  for (const section &s : img.sections) {
    if (!s.allocated() || !s.executable() || ea < s.addr || ea - s.addr >= s.size) continue;
    if (s.name == ".plt" || s.name == ".plt.sec")
      *entry_size = 16;
    else if (s.name == ".plt.got")
      *entry_size = 8;
    else
      continue;
    return &s;
  }
  return nullptr;
}

// The GOT slot an indirect jump of a PLT entry goes through: an absolute address in
// position-dependent code, an offset from the GOT (in ebx) in position-independent code.
ea_t plt_slot(const image &img, const instruction &insn) {
  for (const operand_value &v : insn.values) {
    if (v.immediate) continue;
    if (!v.based) return v.value;
    if (v.base_is_ebx)
      for (const section &s : img.sections)
        if (s.name == ".got.plt") return s.addr + v.value;
  }
  return BADADDR;
}

void add_instruction_references(const instruction &insn) {
  if (insn.direct && isEnabled(insn.target))
    add_cref(insn.ea, insn.target, insn.kind == flow::call ? fl_CN : fl_JN);
  for (const operand_value &v : insn.values) {
    if (v.value < 0x1000 || !isEnabled(v.value)) continue;
    if (v.immediate) {
      op_offset(insn.ea, v.opnum, REF_OFF32);
      add_dref(insn.ea, v.value, dr_O);
    } else {
      add_dref(insn.ea, v.value, v.written ? dr_W : dr_R);
    }
  }
}

}  // namespace

bool build_functions(build_context &ctx) {
  std::map<ea_t, uint32_t> sizes;
  std::vector<ea_t> starts = function_starts(ctx, &sizes);
  for (size_t i = 0; i < starts.size(); ++i) {
    ea_t start = starts[i];
    uint32_t dummy;
    if (plt_section_at(ctx.img, start, &dummy)) continue;  // thunks are made from the PLT
    segment_t *seg = getseg(start);
    if (!seg) continue;
    ea_t limit = seg->endEA;
    if (i + 1 < starts.size()) limit = std::min(limit, starts[i + 1]);
    uint32_t size = sizes.count(start) ? sizes[start] : 0;
    ea_t end = size ? ea_t(std::min<uint64_t>(uint64_t(start) + size, limit)) : limit;
    end = disassemble(ctx, start, end);
    if (end == start) continue;
    add_func(start, end, 0);
  }
  ea_t entry = ctx.img.entry;
  if (get_func(entry) && !has_any_name(getFlags(entry))) set_name(entry, "start", SN_NOWARN);
  inf.beginEA = entry;
  return true;
}

bool build_thunks(build_context &ctx) {
  for (const section &s : ctx.img.sections) {
    uint32_t entry_size = 0;
    if (!plt_section_at(ctx.img, s.addr, &entry_size) || s.size == 0) continue;
    ea_t section_end = s.addr + s.size;
    disassemble(ctx, s.addr, section_end);
    for (auto it = ctx.code.lower_bound(s.addr); it != ctx.code.end() && it->first < section_end;
         ++it) {
      const instruction &insn = it->second;
      if (insn.kind != flow::jump || !insn.indirect) continue;
      ea_t slot = plt_slot(ctx.img, insn);
      auto import = ctx.slot_imports.find(slot);
      if (import == ctx.slot_imports.end()) continue;
      // The thunk is the whole entry, which may begin with endbr32 before its jump.
      ea_t start = insn.ea - (insn.ea - s.addr) % entry_size;
      ea_t end = std::min<ea_t>(start + entry_size, section_end);
      if (get_func(start) || !add_func(start, end, FUNC_THUNK)) continue;
      std::string name = "." + import->second;
      set_name(start, name.c_str(), SN_NOCHECK | SN_NOWARN);
      set_thunk_target(get_func(start), ctx.import_items[import->second]);
    }
  }
  return true;
}

bool build_code_references(build_context &ctx) {
  for (const auto &[ea, insn] : ctx.code) add_instruction_references(insn);
  return true;
}

// Constant strings that code refers to (format strings and the like) become string items,
// as a disassembler's analysis makes them.
bool build_referenced_strings(build_context &ctx) {
  constexpr size_t MAX_LEN = 1024;
  for (const auto &[ea, insn] : ctx.code)
    for (const operand_value &v : insn.values) {
      if (!v.immediate || v.value < 0x1000) continue;
      segment_t *seg = getseg(v.value);
      if (!seg || (seg->perm & (SEGPERM_WRITE | SEGPERM_EXEC)) || !isUnknown(getFlags(v.value)))
        continue;
      size_t len = 0;
      bool text = true;
      for (; len < MAX_LEN && v.value + len < seg->endEA; ++len) {
        flags_t f = get_flags_ex(v.value + ea_t(len), GFE_VALUE);
        uchar c = uchar(f & MS_VAL);
        if (!hasValue(f) || !isUnknown(f) || c == 0) break;
        if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') text = false;
      }
      bool terminated = v.value + len < seg->endEA && get_byte(v.value + ea_t(len)) == 0;
      if (text && terminated && len > 0) make_ascii_string(v.value, len + 1, ASCSTR_C);
    }
  return true;
}

}  // namespace elf32
