#include "classes/pointer_tracker.hpp"

namespace {

bool is_memory(const op_t &op) { return op.type == o_phrase || op.type == o_displ; }

// Caller-saved registers, which a called function may change.
constexpr uint32 spoiled_by_calls = (1u << R_ax) | (1u << R_cx) | (1u << R_dx);
// Registers that instructions change without naming them (eax:edx of cdq, mul and div; the
// counters and pointers of string instructions). An instruction this walk does not know keeps
// only ebx, esp and ebp as they were.
constexpr uint32 spoiled_implicitly = spoiled_by_calls | (1u << R_si) | (1u << R_di);

}  // namespace

void pointer_tracker_t::hold_register(ushort reg) { set_register(reg, true); }

void pointer_tracker_t::hold_stack(int32 disp) {
  if (esp_known_) stack_.insert(esp_ + disp);
}

pointer_tracker_t::area_t pointer_tracker_t::locate(const op_t &op, int32 *key) const {
  if (!is_memory(op) || op.specflag1 != 0) return area_t::none;
  const int32 disp = op.type == o_displ ? int32(op.addr) : 0;
  if (op.phrase == R_sp) {
    if (!esp_known_) return area_t::none;
    *key = esp_ + disp;
    return area_t::stack;
  }
  if (op.phrase == R_bp) {
    *key = ebp_ + disp;
    return ebp_from_esp_ ? area_t::stack : area_t::frame;
  }
  return area_t::none;
}

bool pointer_tracker_t::holds(const op_t &op) const {
  if (op.dtyp != dt_dword) return false;
  if (op.type == o_reg) return holds_register(op.reg);
  int32 key = 0;
  switch (locate(op, &key)) {
    case area_t::stack:
      return stack_.count(key) != 0;
    case area_t::frame:
      return frame_.count(key) != 0;
    case area_t::none:
      return false;
  }
  return false;
}

bool pointer_tracker_t::holds_first_argument() const {
  return esp_known_ && stack_.count(esp_) != 0;
}

void pointer_tracker_t::set_register(ushort reg, bool value) {
  if (reg >= 8) return;
  if (value)
    registers_ |= 1u << reg;
  else
    registers_ &= ~(1u << reg);
}

void pointer_tracker_t::set_slot(area_t area, int32 key, bool value) {
  std::set<int32> &slots = area == area_t::stack ? stack_ : frame_;
  if (value)
    slots.insert(key);
  else
    slots.erase(key);
}

void pointer_tracker_t::forget_esp() {
  esp_known_ = false;
  // Dwords that ebp still reaches stay known through it.
  if (!ebp_from_esp_) stack_.clear();
}

void pointer_tracker_t::forget_ebp() {
  if (ebp_from_esp_ && !esp_known_) stack_.clear();
  ebp_from_esp_ = false;
  ebp_ = 0;
  frame_.clear();
}

// A write of the pointer (value true) or of something else to an operand.
void pointer_tracker_t::write(const op_t &dest, bool value) {
  if (dest.type == o_reg) {
    // A byte or word write leaves no pointer behind either.
    if (dest.reg == R_sp) forget_esp();
    if (dest.reg == R_bp) forget_ebp();
    set_register(dest.reg, value && dest.dtyp == dt_dword);
    return;
  }
  int32 key = 0;
  const area_t area = locate(dest, &key);
  if (area != area_t::none) set_slot(area, key, value && dest.dtyp == dt_dword);
}

// add/sub esp, constant.
void pointer_tracker_t::adjust_esp(const insn_t &insn, int32 sign) {
  const op_t &amount = insn.Operands[1];
  if (amount.type == o_imm && esp_known_)
    esp_ += sign * int32(amount.value);
  else
    forget_esp();
}

void pointer_tracker_t::unknown_instruction(const insn_t &insn) {
  registers_ &= ~spoiled_implicitly;
  // Most instructions write their first operand; an exchange writes its second too.
  for (int n = 0; n < 2; ++n) write(insn.Operands[n], false);
}

void pointer_tracker_t::step(const insn_t &insn) {
  const op_t &dest = insn.Operands[0];
  const op_t &src = insn.Operands[1];
  switch (insn.itype) {
    case NN_mov:
      if (dest.type == o_reg && dest.reg == R_bp && src.type == o_reg && src.reg == R_sp) {
        // mov ebp, esp: ebp now reaches the stack dwords esp does.
        forget_ebp();
        set_register(R_bp, false);
        ebp_from_esp_ = esp_known_;
        ebp_ = esp_;
        return;
      }
      if (dest.type == o_reg && dest.reg == R_sp && src.type == o_reg && src.reg == R_bp) {
        if (ebp_from_esp_) {
          esp_known_ = true;
          esp_ = ebp_;
        } else {
          forget_esp();
        }
        return;
      }
      write(dest, holds(src));
      return;
    case NN_lea:
      if (dest.type == o_reg && dest.reg == R_sp) {
        // lea esp, [ebp + d]: the epilogue's way back to a known esp.
        int32 key = 0;
        const bool known = locate(src, &key) == area_t::stack;
        if (known) {
          esp_known_ = true;
          esp_ = key;
        } else {
          forget_esp();
        }
        return;
      }
      // lea r, [p]: a copy of p.
      write(dest, src.type == o_phrase && src.specflag1 == 0 && holds_register(src.phrase));
      return;
    case NN_push: {
      const bool value = holds(dest);
      if (!esp_known_) return;
      esp_ -= 4;
      set_slot(area_t::stack, esp_, value);
      return;
    }
    case NN_pop: {
      const bool value = esp_known_ && stack_.count(esp_) != 0;
      if (esp_known_) esp_ += 4;
      write(dest, value);
      return;
    }
    case NN_leave:
      // mov esp, ebp; pop ebp
      esp_known_ = ebp_from_esp_;
      esp_ = ebp_ + 4;
      if (!esp_known_) stack_.clear();
      forget_ebp();
      set_register(R_bp, false);
      return;
    case NN_add:
    case NN_sub:
      if (dest.type == o_reg && dest.reg == R_sp) {
        adjust_esp(insn, insn.itype == NN_add ? 1 : -1);
        return;
      }
      write(dest, false);
      return;
    case NN_and:
    case NN_or:
    case NN_xor:
    case NN_inc:
    case NN_dec:
    case NN_movsx:
    case NN_movzx:
      write(dest, false);
      return;
    case NN_call:
    case NN_callni:
      registers_ &= ~spoiled_by_calls;
      return;
    case NN_cmp:
    case NN_test:
    case NN_nop:
    case NN_jmp:
    case NN_jmpni:
    case NN_retn:
      return;
    default:
      if (insn.itype >= NN_ja && insn.itype <= NN_jz) return;  // conditional jumps
      unknown_instruction(insn);
      return;
  }
}
