// x86 32-bit instruction decoding for the ELF importer (Capstone underneath): what an
// instruction is, how long, where it branches, and which of its constants may be addresses.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/capstone_session.hpp"

namespace elf32 {

enum class flow : uint8_t { next, call, jump, cond_jump, stop };  // stop: ret, hlt, ud2...

// The eight general registers, numbered as the encoding does; NO_REG for none.
enum reg : uint8_t { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI, NO_REG = 0xFF };

// A constant of an operand: an immediate, or the displacement of a memory operand.
// Eight bytes: a large library keeps hundreds of thousands of them.
struct operand_value {
  uint32_t value = 0;
  uint8_t opnum : 3 = 0;  // operand number, destination first (Intel order); at most 7
  bool immediate : 1 = false;
  bool written : 1 = false;  // memory operand that the instruction writes
  bool based : 1 = false;    // memory operand with a base or index register
  uint8_t base = NO_REG;     // general base register of a memory operand
  uint8_t index = NO_REG;    // general index register of a memory operand
  uint8_t field = 0;         // offset of the constant's bytes in the instruction, 0 if unknown
};

// The constants of one instruction's operands, kept in the instruction itself: only
// immediates and memory operands have one, and no x86 instruction has more than two of them
// (movs, enter), so room for four never runs out.
class operand_values {
 public:
  static constexpr size_t CAPACITY = 4;
  void push_back(const operand_value &v) {
    if (count_ < CAPACITY) items_[count_++] = v;
  }
  const operand_value *begin() const { return items_; }
  const operand_value *end() const { return items_ + count_; }
  size_t size() const { return count_; }

 private:
  operand_value items_[CAPACITY];
  uint8_t count_ = 0;
};

struct instruction {
  uint32_t ea = 0;
  uint8_t size = 0;
  flow kind = flow::next;
  bool direct = false;  // branch with a known target
  uint32_t target = 0;
  bool indirect = false;  // call/jmp through a register or memory
  bool endbr = false;     // endbr32, the landing mark of indirect branches
  bool lea = false;       // its memory operand is an address taken, not read
  uint8_t writes = 0;     // general registers written, a bit per reg
  // Register forms the GOT pointer is computed with: "add r, imm" and "pop r".
  uint8_t add_reg = NO_REG;
  uint32_t add_imm = 0;
  uint8_t pop_reg = NO_REG;
  // Copies between registers: "mov r, r2" and "lea r, [r2 + disp]" (from is r2).
  uint8_t copy_to = NO_REG, copy_from = NO_REG;
  uint32_t copy_disp = 0;
  // A register kept in or taken back from the frame: "mov [ebp + d], r" / "mov r, [ebp + d]".
  uint8_t spilled = NO_REG, reloaded = NO_REG;
  uint32_t frame_disp = 0;
  bool writes_frame = false;  // writes some [ebp + d]: frame_disp says which
  // "mov r, [esp]": the body of a __x86.get_pc_thunk.
  uint8_t load_return_reg = NO_REG;
  operand_values values;
};

class decoder {
 public:
  bool ok() const { return cs_.ok(); }
  // Decodes one instruction at `ea` from `code` (at most `size` bytes); false when the bytes
  // do not form an instruction.
  bool decode(const uint8_t *code, size_t size, uint32_t ea, instruction *out);

 private:
  capstone_session cs_;
};

}  // namespace elf32
