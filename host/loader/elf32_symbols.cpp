// Names from the symbol table, and the data items of data symbols. The mangled name is kept
// as the name (the kernel shows the demangled form where names are displayed). Virtual tables
// (_ZTV) and type information (_ZTI) become one dword per slot, the slots that hold addresses
// marked as offsets; type names (_ZTS) become strings.
#include <algorithm>
#include <cstring>
#include <map>

#include "bytes.hpp"
#include "loader/elf32_build.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "xref.hpp"

namespace elf32 {
namespace {

bool names_an_address(const symbol &s) {
  if (!s.defined() || s.shndx == SHN_ABS || s.name.empty()) return false;
  return s.type == STT_NOTYPE || s.type == STT_OBJECT || s.code();
}

// Which of several symbols at one address names it: a typed symbol before a bare label,
// a global before a weak before a local one, then the smallest name, so that of the aliases
// a compiler emits for constructors and destructors the complete-object one (C1, D1) wins.
bool better_name(const symbol &a, const symbol &b) {
  auto typed = [](const symbol &s) { return s.type != STT_NOTYPE; };
  auto rank = [](const symbol &s) { return s.bind == STB_GLOBAL ? 0 : s.bind == STB_WEAK ? 1 : 2; };
  if (typed(a) != typed(b)) return typed(a);
  if (rank(a) != rank(b)) return rank(a) < rank(b);
  return a.name < b.name;
}

bool starts_with(const std::string &s, const char *prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

bool has_bytes_at(ea_t ea) { return hasValue(get_flags_ex(ea, 0)); }

// One dword per slot; a slot whose value is an address of the database is an offset and a
// data reference.
void make_slots(ea_t start, uint32_t size) {
  for (ea_t ea = start; ea + 4 <= start + size; ea += 4) {
    if (!doDwrd(ea, 4)) continue;
    ea_t value = get_long(ea);
    if (value >= 0x1000 && isEnabled(value)) {
      op_offset(ea, 0, REF_OFF32);
      add_dref(ea, value, dr_O);
    }
  }
}

// A type name: the characters and their terminator, within the symbol's size when it has one.
void make_type_name(ea_t ea, uint32_t size) {
  size_t len = size ? size : get_max_ascii_length(ea, ASCSTR_C);
  if (len) make_ascii_string(ea, len, ASCSTR_C);
}

void make_object(const symbol &s) {
  ea_t ea = s.value;
  segment_t *seg = getseg(ea);
  if (!seg || (seg->perm & SEGPERM_EXEC)) return;
  uint32_t size = std::min<uint64_t>(s.size, seg->endEA - ea);
  if (starts_with(s.name, "_ZTS")) {
    if (has_bytes_at(ea)) make_type_name(ea, size);
    return;
  }
  bool table = starts_with(s.name, "_ZTV") || starts_with(s.name, "_ZTI");
  if ((table || size % 4 == 0) && ea % 4 == 0 && size >= 4 && has_bytes_at(ea)) {
    make_slots(ea, size - size % 4);
    return;
  }
  if (size == 1) doByte(ea, 1);
}

}  // namespace

bool build_names(build_context &ctx) {
  std::map<ea_t, const symbol *> chosen;
  for (const symbol &s : ctx.symbols()) {
    if (!names_an_address(s) || !isEnabled(s.value)) continue;
    ctx.symbol_addresses.emplace(s.name, s.value);
    auto [it, fresh] = chosen.emplace(s.value, &s);
    if (!fresh && better_name(s, *it->second)) it->second = &s;
  }
  // A defined dynamic symbol (a copy-relocated object) names its address too when the full
  // table lacks it.
  for (const symbol &s : ctx.img.dynamic_symbols)
    if (names_an_address(s) && isEnabled(s.value)) {
      ctx.symbol_addresses.emplace(s.name, s.value);
      chosen.emplace(s.value, &s);
    }
  for (const auto &[ea, s] : chosen) set_name(ea, s->name.c_str(), SN_NOCHECK | SN_NOWARN);
  return true;
}

bool build_symbol_data(build_context &ctx) {
  for (const symbol &s : ctx.symbols())
    if (names_an_address(s) && s.type == STT_OBJECT && isEnabled(s.value)) make_object(s);
  // The start-up and clean-up function tables.
  for (const section &s : ctx.img.sections)
    // Only tables in memory: the image checked their ranges, not those of the others.
    if (s.type >= SHT_INIT_ARRAY && s.type <= SHT_PREINIT_ARRAY && s.allocated() &&
        isEnabled(s.addr) && s.addr % 4 == 0)
      make_slots(s.addr, s.size - s.size % 4);
  return true;
}

}  // namespace elf32
