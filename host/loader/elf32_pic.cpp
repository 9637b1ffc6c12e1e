// Which constants of instructions are addresses. Position-independent code finds its data
// from the GOT pointer, which a function computes into a register once: a call of a
// __x86.get_pc_thunk (mov r, [esp]; ret) or of the next instruction followed by pop r, then
// add r, imm; it may be copied to other registers, with an offset (lea r2, [r + disp]). Each
// function is walked in address order with the registers whose values are known; a memory
// operand based on one refers to that value plus its displacement. A known value kept in the
// frame ([ebp + d]) and taken back is known again. Other
// constants refer to an address only when a relocation patches them, or when the file is
// linked at its own addresses (not at 0) and the constant lies in one of its segments.
#include <array>
#include <map>

#include "bytes.hpp"
#include "funcs.hpp"
#include "loader/elf32_build.hpp"

namespace elf32 {
namespace {

constexpr uint32_t UNKNOWN = NO_ADDRESS;
constexpr uint8_t CALLER_SAVED = 1u << EAX | 1u << ECX | 1u << EDX;

// The register a thunk at `ea` loads with its return address, NO_REG when `ea` is no thunk.
uint8_t pc_thunk_register(const build_context &ctx, ea_t ea) {
  const instruction *thunk = ctx.code.find(ea);
  if (thunk == nullptr || thunk->load_return_reg == NO_REG) return NO_REG;
  const instruction *next = ctx.code.find(ea + thunk->size);
  if (next == nullptr || next->kind != flow::stop) return NO_REG;
  return thunk->load_return_reg;
}

// What is known at one place of a function: registers, and values kept in the frame.
struct known_values {
  std::array<uint32_t, 8> regs;
  std::map<uint32_t, uint32_t> frame;  // [ebp + d] -> the known value kept there
  known_values() { regs.fill(UNKNOWN); }

  // What holds on both of two paths that meet.
  void meet(const known_values &other) {
    for (size_t r = 0; r < regs.size(); ++r)
      if (regs[r] != other.regs[r]) regs[r] = UNKNOWN;
    for (auto it = frame.begin(); it != frame.end();) {
      auto o = other.frame.find(it->first);
      it = o == other.frame.end() || o->second != it->second ? frame.erase(it) : std::next(it);
    }
  }
};

// Walks the code of one function in address order. The state at a forward branch is kept for
// its target; code no path falls into starts from what held at its branches, or, when none
// leads there (a jump table's case), at the last branch seen, as the GOT pointer a function
// computed stays put across its body.
class register_walk {
 public:
  register_walk(const build_context &ctx, std::vector<code_reference> *out)
      : ctx_(ctx), out_(*out), linked_at_zero_(ctx.img.loaded_at_zero()) {}

  void step(const instruction &insn) {
    auto joined = at_targets_.find(insn.ea);
    if (!falls_in_) {
      state_ = joined != at_targets_.end() ? joined->second : at_last_branch_;
    } else if (joined != at_targets_.end()) {
      state_.meet(joined->second);
    }
    for (const operand_value &v : insn.values) refer(insn, v);
    update(insn);
    bool branch = insn.kind == flow::jump || insn.kind == flow::cond_jump;
    if (branch) {
      at_last_branch_ = state_;
      if (insn.direct && insn.target > insn.ea) {
        auto [it, fresh] = at_targets_.emplace(insn.target, state_);
        if (!fresh) it->second.meet(state_);
      }
    }
    falls_in_ = insn.kind != flow::jump && insn.kind != flow::stop;
  }

 private:
  const build_context &ctx_;
  std::vector<code_reference> &out_;
  bool linked_at_zero_;
  known_values state_, at_last_branch_;
  std::map<ea_t, known_values> at_targets_;
  bool falls_in_ = true;
  std::array<uint32_t, 8> &known_ = state_.regs;
  std::map<uint32_t, uint32_t> &frame_ = state_.frame;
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
    if (insn.writes_frame) {
      frame_.erase(insn.frame_disp);
      if (insn.spilled != NO_REG && known_[insn.spilled] != UNKNOWN)
        frame_[insn.frame_disp] = known_[insn.spilled];
    }
    if (insn.reloaded != NO_REG) {
      auto kept = frame_.find(insn.frame_disp);
      known_[insn.reloaded] = kept == frame_.end() ? UNKNOWN : kept->second;
      return;
    }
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
    if (insn.copy_to != NO_REG && insn.copy_from != NO_REG) {
      uint32_t from = known_[insn.copy_from];
      known_[insn.copy_to] = from == UNKNOWN ? UNKNOWN : from + insn.copy_disp;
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
  const auto last = ctx.code.end();  // made once: making one settles it
  // Code outside every function (PLT entries) is walked with nothing known.
  while (it != last) {
    // The piece of a function the address is in: a tail's owner may end before the tail.
    func_t *chunk = get_fchunk(it->ea);
    ea_t end = chunk != nullptr && chunk->endEA > it->ea ? chunk->endEA : it->ea + 1;
    register_walk walk(ctx, &refs);
    for (; it != last && it->ea < end; ++it) walk.step(*it);
  }
  return refs;
}

}  // namespace elf32
