// Where one pointer value lives while a straight run of x86 instructions is walked: in which
// general registers and in which dwords of the stack, addressed through esp or ebp. Used to
// follow a constructor's first argument, and an allocation's result, to the stores and calls
// that use them.
#pragma once
#include <set>

#include "core/sdk.hpp"

class pointer_tracker_t {
 public:
  // Nothing holds the pointer; esp is the origin of the stack addresses.
  pointer_tracker_t() = default;

  void hold_register(ushort reg);
  // The dword at esp + disp, esp as it is now.
  void hold_stack(int32 disp);

  // Whether the operand of the instruction last decoded holds the pointer: a dword register
  // or a dword of the stack.
  bool holds(const op_t &op) const;
  bool holds_register(ushort reg) const { return reg < 8 && (registers_ & (1u << reg)) != 0; }
  // Whether the dword at esp, the first argument of a call, holds it.
  bool holds_first_argument() const;
  // Whether the pointer is anywhere at all.
  bool lost() const { return registers_ == 0 && stack_.empty() && frame_.empty(); }

  // Follows the effect of the instruction in `cmd` on where the pointer lives. A call is taken
  // as the C convention has it: eax, ecx and edx are spoiled, the stack is the caller's.
  void step(const insn_t &insn);

 private:
  // Where a memory operand lies on the stack.
  enum class area_t { none, stack, frame };
  area_t locate(const op_t &op, int32 *key) const;

  void write(const op_t &dest, bool value);
  void set_register(ushort reg, bool value);
  void set_slot(area_t area, int32 key, bool value);
  void forget_esp();
  void forget_ebp();
  void adjust_esp(const insn_t &insn, int32 sign);
  void unknown_instruction(const insn_t &insn);

  uint32 registers_ = 0;
  // Stack dwords by their address relative to esp at the start; valid while esp is known.
  std::set<int32> stack_;
  bool esp_known_ = true;
  int32 esp_ = 0;
  // ebp: a copy of esp taken at a known esp (then ebp addresses the same stack dwords), or a
  // frame base of its own whose dwords are kept by their offset from it.
  bool ebp_from_esp_ = false;
  int32 ebp_ = 0;
  std::set<int32> frame_;
};
