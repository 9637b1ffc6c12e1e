// The instructions of a function, decoded by Capstone from the database's bytes.
#pragma once
#include <capstone/capstone.h>

#include <string>
#include <vector>

#include "kernel/capstone_session.hpp"
#include "pro.hpp"

namespace lifter {

struct insn {
  ea_t ea = 0;
  uint16_t size = 0;
  unsigned id = 0;   // X86_INS_*
  std::string text;  // "mov eax, dword ptr [ebx + 4]", for __asm statements and messages
  cs_x86 x86{};
  bool rep = false;
  std::vector<uint16_t> reads, writes;  // every register read and written, implicit ones too
};

// A register's place in the 32-bit file: 0 eax 1 ecx 2 edx 3 ebx 4 esp 5 ebp 6 esi 7 edi; the
// byte offset within it (ah: 1) and its width; -1 for other registers.
struct reg_part {
  int reg = -1;
  int shift = 0;
  int width = 4;
};
reg_part gpr(unsigned capstone_reg);
const char *gpr_name(int reg);

class decoder {
 public:
  // The instruction at ea; false when the bytes are unreadable or no instruction.
  bool decode(ea_t ea, insn *out);

 private:
  capstone_session cs_;
};

}  // namespace lifter
