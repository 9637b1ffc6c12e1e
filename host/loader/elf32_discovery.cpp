// Function discovery, as a disassembler's analysis finds functions in a file that may have no
// symbols: from every entry (the entry point, function symbols of both tables, the slots of
// .init_array and its kin, the frame description entries of .eh_frame), then from the targets
// of the calls and tail jumps found in them, then from the pointers to code that read-only
// data and relocations hold (the slots of virtual tables). A function ends where its frame
// entry or its symbol's size says; without either, where the code reached from its start
// ends. Every function's bytes are decoded as instructions. A separate part of a function
// (its .cold code, with a frame entry of its own) becomes a tail of that function: the part
// its symbol names so ("main.cold"), or, without symbols, a part that is never called, that
// one function jumps to, by a conditional jump or to a part that jumps back into it.
#include <algorithm>
#include <deque>
#include <set>

#include "bytes.hpp"
#include "funcs.hpp"
#include "ida.hpp"
#include "loader/elf32_build.hpp"
#include "name.hpp"
#include "segment.hpp"

namespace elf32 {
namespace {

class discovery {
 public:
  explicit discovery(build_context &ctx) : ctx_(ctx), img_(ctx.img) {
    for (const section &s : img_.sections)
      if (s.allocated() && s.executable() && s.has_bytes() && s.size && isEnabled(s.addr))
        (is_plt(s) ? plt_ : code_).push_back(&s);
    for (const frame_range &f : img_.frames) known_end_[f.start] = f.end;
  }

  void run() {
    seed_entries();
    drain();
    seed_data_pointers();
    drain();
    std::map<ea_t, ea_t> tails = find_tails();
    for (const auto &[start, end] : functions_)
      if (!tails.count(start)) add_func(start, end, 0);
    for (const auto &[start, owner] : tails)
      append_func_tail(get_func(owner), start, functions_[start]);
  }

 private:
  build_context &ctx_;
  const image &img_;
  std::vector<const section *> code_, plt_;
  std::map<ea_t, ea_t> known_end_;  // ends that frames or symbol sizes give
  std::set<ea_t> starts_;           // every start found, processed or not
  std::deque<ea_t> pending_;
  std::map<ea_t, ea_t> functions_;  // start -> end, decoded
  std::set<ea_t> entries_;          // starts that are entries, called, or pointed to by data
  std::map<ea_t, std::set<ea_t>> jumped_from_;  // start -> the functions jumping to it
  std::set<ea_t> branched_to_;                  // starts a conditional jump goes to
  std::map<ea_t, std::string> symbol_names_;    // code symbols by address

  static bool is_plt(const section &s) { return s.name.compare(0, 4, ".plt") == 0; }

  const section *code_section(ea_t ea) const {
    for (const section *s : code_)
      if (ea >= s->addr && ea - s->addr < s->size) return s;
    return nullptr;
  }

  // The function whose decoded range holds `ea`, if any.
  const std::pair<const ea_t, ea_t> *function_over(ea_t ea) const {
    auto it = functions_.upper_bound(ea);
    if (it == functions_.begin()) return nullptr;
    --it;
    return ea < it->second ? &*it : nullptr;
  }

  // Inside the known extent of a function that starts elsewhere (a frame entry or a sized
  // symbol): a place in the middle of a function, where a separate part of it jumps back to.
  bool inside_known(ea_t ea) const {
    auto it = known_end_.upper_bound(ea);
    if (it == known_end_.begin()) return false;
    --it;
    return ea > it->first && ea < it->second;
  }

  void add_start(ea_t ea, bool entry = true) {
    if (entry) entries_.insert(ea);
    if (!code_section(ea) || !starts_.insert(ea).second) return;
    pending_.push_back(ea);
  }

  static bool ends_with(const std::string &s, const std::string &suffix) {
    return s.size() > suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
  }

  // The function a part named "NAME.cold" (or "NAME.cold.N") belongs to, BADADDR for others.
  ea_t named_owner(ea_t part) const {
    auto name = symbol_names_.find(part);
    if (name == symbol_names_.end()) return BADADDR;
    size_t dot = name->second.rfind(".cold");
    if (dot == std::string::npos || dot == 0) return BADADDR;
    std::string owner = name->second.substr(0, dot);
    for (const auto &[ea, n] : symbol_names_)
      if (n == owner && functions_.count(ea)) return ea;
    return BADADDR;
  }

  bool jumps_into(ea_t part, ea_t owner) const {
    ea_t lo = owner, hi = functions_.at(owner);
    for (const instruction &insn : ctx_.code.range(part, functions_.at(part)))
      if (insn.direct && insn.kind != flow::call && insn.target >= lo && insn.target < hi)
        return true;
    return false;
  }

  // Separate parts of functions: part start -> owner start.
  std::map<ea_t, ea_t> find_tails() const {
    std::map<ea_t, ea_t> tails;
    for (const auto &[start, end] : functions_) {
      ea_t owner = named_owner(start);
      auto from = jumped_from_.find(start);
      bool anonymous = symbol_names_.count(start) == 0 && !entries_.count(start) &&
                       from != jumped_from_.end() && from->second.size() == 1;
      // Its owner branches to it (a tail call is no conditional jump), or it jumps back.
      if (owner == BADADDR && anonymous &&
          (branched_to_.count(start) || jumps_into(start, *from->second.begin())))
        owner = *from->second.begin();
      if (owner != BADADDR && owner != start) tails[start] = owner;
    }
    return tails;
  }

  void seed_entries() {
    if (img_.has_entry) add_start(img_.entry);
    for (ea_t ea : {img_.init_function, img_.fini_function})
      if (ea != NO_ADDRESS) add_start(ea);
    for (const std::vector<symbol> *table : {&img_.symbols, &img_.dynamic_symbols})
      for (const symbol &s : *table) {
        if (!s.code() || !s.defined() || s.shndx == SHN_ABS || !code_section(s.value)) continue;
        if (s.size && !known_end_.count(s.value)) known_end_[s.value] = s.value + s.size;
        symbol_names_.emplace(s.value, s.name);
        // A compiler's separate part of a function is no entry of its own.
        add_start(s.value, s.name.find(".cold") == std::string::npos);
      }
    for (const frame_range &f : img_.frames) add_start(f.start, false);
    for (const section &s : img_.sections) {
      if (s.type < SHT_INIT_ARRAY || s.type > SHT_PREINIT_ARRAY || s.addr % 4) continue;
      const uint8_t *bytes = img_.file_bytes(s.addr, s.size);
      for (uint32_t at = 0; bytes && at + 4 <= s.size; at += 4) add_start(get_long(s.addr + at));
    }
  }

  // Pointers to code that data holds: what relocations make addresses anywhere, and in a file
  // not linked at 0, the aligned dwords of read-only data. A pointer into the middle of a
  // function (a jump table's case) starts nothing.
  void seed_data_pointers() {
    std::vector<ea_t> targets;
    for (const relocation &r : img_.relocations) {
      if (r.type == R_386_RELATIVE && isEnabled(r.offset) && isEnabled(r.offset + 3))
        targets.push_back(get_long(r.offset));
      if (r.type == R_386_32 && r.symbol >= 0) {
        const symbol &s = img_.dynamic_symbols[size_t(r.symbol)];
        if (s.defined() && s.code()) targets.push_back(s.value);
      }
    }
    if (!img_.loaded_at_zero())
      for (const section &s : img_.sections) {
        bool rodata =
            s.name.compare(0, 7, ".rodata") == 0 || s.name.compare(0, 12, ".data.rel.ro") == 0;
        if (!rodata || !s.allocated() || s.executable() || !s.has_bytes() || !isEnabled(s.addr))
          continue;
        for (ea_t ea = (s.addr + 3) & ~3u; ea + 4 <= s.addr + s.size; ea += 4)
          targets.push_back(get_long(ea));
      }
    for (ea_t t : targets)
      if (!function_over(t) && !inside_known(t)) add_start(t);
  }

  void drain() {
    // Functions whose extent is known first, so that code reached from a function without
    // one stops at them.
    std::stable_partition(pending_.begin(), pending_.end(),
                          [&](ea_t ea) { return known_end_.count(ea) != 0; });
    while (!pending_.empty()) {
      ea_t start = pending_.front();
      pending_.pop_front();
      make_function(start);
    }
  }

  // The end of the section of `ea`, or the next function above it; or, for a function whose
  // extent is unknown, the next start found.
  ea_t limit_after(ea_t ea, bool extent_known) const {
    const section *s = code_section(ea);
    ea_t limit = s->addr + s->size;
    auto next = starts_.upper_bound(ea);
    if (!extent_known && next != starts_.end()) limit = std::min(limit, *next);
    auto f = functions_.upper_bound(ea);
    if (f != functions_.end()) limit = std::min(limit, f->first);
    return limit;
  }

  bool decode_at(ea_t ea, ea_t limit, instruction *out) {
    if (const instruction *known = ctx_.code.find(ea)) {
      *out = *known;
      return true;
    }
    uint32_t room = std::min<uint32_t>(limit - ea, 16);
    const uint8_t *bytes = img_.file_bytes(ea, room);
    return bytes && ctx_.dec.decode(bytes, room, ea, out);
  }

  // The end of the code reached from `start` by following its flow below `limit`.
  ea_t flow_end(ea_t start, ea_t limit) {
    std::set<ea_t> seen;
    std::vector<ea_t> work{start};
    ea_t end = start;
    while (!work.empty()) {
      ea_t ea = work.back();
      work.pop_back();
      while (ea < limit && seen.insert(ea).second) {
        instruction insn;
        if (!decode_at(ea, limit, &insn) || ea + insn.size > limit) break;
        end = std::max<ea_t>(end, ea + insn.size);
        if (insn.direct && insn.kind != flow::call && insn.target > start && insn.target < limit)
          work.push_back(insn.target);
        if (insn.kind == flow::jump || insn.kind == flow::stop) break;
        ea += insn.size;
      }
    }
    return end;
  }

  // Decodes [start, end) one instruction after the other into code items; returns where the
  // bytes stopped being instructions.
  ea_t decode_range(ea_t start, ea_t end) {
    ea_t ea = start;
    while (ea < end) {
      if (const instruction *known = ctx_.code.find(ea)) {
        if (ea + known->size > end) break;
        ea += known->size;
        continue;
      }
      instruction insn;
      uint32_t room = std::min<uint32_t>(end - ea, 16);
      const uint8_t *bytes = img_.file_bytes(ea, room);
      if (!bytes || !ctx_.dec.decode(bytes, room, ea, &insn) || ea + insn.size > end) break;
      if (!create_insn_item(ea, insn.size)) break;
      ea += insn.size;
      ctx_.code.put(insn);
    }
    return ea;
  }

  void make_function(ea_t start) {
    if (function_over(start)) return;
    auto known = known_end_.find(start);
    ea_t limit = limit_after(start, known != known_end_.end());
    ea_t end = known != known_end_.end() ? std::min(known->second, limit) : flow_end(start, limit);
    end = decode_range(start, end);
    if (end == start) return;
    functions_[start] = end;
    for (const instruction &insn : ctx_.code.range(start, end)) {
      if (!insn.direct) continue;
      // Calls start functions; jumps out of the function are tail calls or go to a separate
      // part of it, unless they go back into the function such a part belongs to.
      bool call = insn.kind == flow::call;
      bool outside = insn.target < start || insn.target >= end;
      bool next = call && insn.target == insn.ea + insn.size;
      if ((call || outside) && !next && !inside_known(insn.target)) {
        if (!call) jumped_from_[insn.target].insert(start);
        if (insn.kind == flow::cond_jump) branched_to_.insert(insn.target);
        add_start(insn.target, call);
      }
    }
  }
};

}  // namespace

bool build_functions(build_context &ctx) {
  discovery(ctx).run();
  if (ctx.img.has_entry) {
    ea_t entry = ctx.img.entry;
    if (get_func(entry) && !has_user_name(getFlags(entry))) set_name(entry, "start", SN_NOWARN);
    inf.beginEA = entry;
  }
  // The dynamic section's start-up and clean-up functions of a file without their symbols.
  const std::pair<uint32_t, const char *> named[] = {{ctx.img.init_function, ".init_proc"},
                                                     {ctx.img.fini_function, ".term_proc"}};
  for (const auto &[ea, name] : named)
    if (ea != NO_ADDRESS && get_func(ea) && !has_user_name(getFlags(ea)))
      set_name(ea, name, SN_NOCHECK | SN_NOWARN);
  return true;
}

}  // namespace elf32
