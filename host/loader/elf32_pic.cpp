// Which constants of instructions are addresses. Position-independent code finds its data
// from the GOT pointer, which a function computes into a register once: a call of a
// __x86.get_pc_thunk (mov r, [esp]; ret) or of the next instruction followed by pop r, then
// add r, imm. Each function is walked in address order with the registers whose values are
// known; a memory operand based on one refers to that value plus its displacement. Other
// constants refer to an address only when a relocation patches them, or when the file is
// linked at its own addresses (not at 0) and the constant lies in one of its segments.
#include <array>

#include "bytes.hpp"
#include "funcs.hpp"
#include "loader/elf32_build.hpp"

namespace elf32 {
namespace {

constexpr uint32_t UNKNOWN = NO_ADDRESS;
constexpr uint8_t CALLER_SAVED = 1u << EAX | 1u << ECX | 1u << EDX;

// The register a thunk at `ea` loads with its return address, NO_REG when `ea` is no thunk.
uint8_t pc_thunk_register(const build_context &ctx, ea_t ea) {
  auto it = ctx.code.find(ea);
  if (it == ctx.code.end() || it->second.load_return_reg == NO_REG) return NO_REG;
  auto next = ctx.code.find(ea + it->second.size);
  if (next == ctx.code.end() || next->second.kind != flow::stop) return NO_REG;
  return it->second.load_return_reg;
}

class register_walk {
 public:
  register_walk(const build_context &ctx, std::vector<code_reference> *out)
      : ctx_(ctx), out_(*out), linked_at_zero_(ctx.img.loaded_at_zero()) {
    known_.fill(UNKNOWN);
  }

  void step(const instruction &insn) {
    for (const operand_value &v : insn.values) refer(insn, v);
    update(insn);
  }

 private:
  const build_context &ctx_;
  std::vector<code_reference> &out_;
  bool linked_at_zero_;
  std::array<uint32_t, 8> known_;
  uint32_t pushed_return_ = UNKNOWN;  // return address of a call of the next instruction

  void refer(const instruction &insn, const operand_value &v) {
    uint32_t to = UNKNOWN;
    bool based = !v.immediate && v.base != NO_REG;
    if (based && known_[v.base] != UNKNOWN)
      to = known_[v.base] + v.value;
    else if (v.field && ctx_.relocated.count(insn.ea + v.field))
      to = v.value;
    else if (!linked_at_zero_ && v.value >= 0x1000)
      to = v.value;
    if (to == UNKNOWN || !isEnabled(to)) return;
    code_reference r;
    r.from = insn.ea;
    r.to = to;
    r.opnum = v.opnum;
    r.immediate = v.immediate;
    r.taken = insn.lea;
    r.written = v.written;
    out_.push_back(r);
  }

  void update(const instruction &insn) {
    uint32_t return_address = insn.ea + insn.size;
    if (insn.kind == flow::call && insn.direct) {
      uint8_t r = pc_thunk_register(ctx_, insn.target);
      known_[EAX] = known_[ECX] = known_[EDX] = UNKNOWN;
      if (r != NO_REG) known_[r] = return_address;
      pushed_return_ = insn.target == return_address ? return_address : UNKNOWN;
      return;
    }
    if (insn.pop_reg != NO_REG && pushed_return_ != UNKNOWN) {
      known_[insn.pop_reg] = pushed_return_;
      pushed_return_ = UNKNOWN;
      return;
    }
    pushed_return_ = UNKNOWN;
    if (insn.add_reg != NO_REG && known_[insn.add_reg] != UNKNOWN) {
      known_[insn.add_reg] += insn.add_imm;
      return;
    }
    uint8_t clobbered = insn.writes | (insn.kind == flow::call ? CALLER_SAVED : 0);
    for (int r = 0; r < 8; ++r)
      if (clobbered & (1u << r)) known_[size_t(r)] = UNKNOWN;
  }
};

}  // namespace

std::vector<code_reference> operand_references(const build_context &ctx) {
  std::vector<code_reference> refs;
  auto it = ctx.code.begin();
  // Code outside every function (PLT entries) is walked with nothing known.
  while (it != ctx.code.end()) {
    func_t *f = get_func(it->first);
    ea_t end = f ? f->endEA : it->first + 1;
    register_walk walk(ctx, &refs);
    for (; it != ctx.code.end() && it->first < end; ++it) walk.step(it->second);
  }
  return refs;
}

}  // namespace elf32
