// Capstone, opened once per lifting, decodes one instruction at a time from the database.
#include "decompiler/lifter/decode.hpp"

#include "bytes.hpp"

namespace lifter {

// Turns database bytes into insn records, and Capstone register ids into slots of the eight 32-bit
// registers. decoder::decode gathers the readable bytes, lets its Capstone session read one
// instruction and copies what is needed into the caller's insn. gpr gives slot, byte offset and
// width, so ah becomes {0, 1, 1} and matches eax by slot; a register outside its list gets slot
// -1, which gpr_name prints as "?".
reg_part gpr(unsigned r) {
  switch (r) {
    case X86_REG_EAX:
      return {0, 0, 4};
    case X86_REG_ECX:
      return {1, 0, 4};
    case X86_REG_EDX:
      return {2, 0, 4};
    case X86_REG_EBX:
      return {3, 0, 4};
    case X86_REG_ESP:
      return {4, 0, 4};
    case X86_REG_EBP:
      return {5, 0, 4};
    case X86_REG_ESI:
      return {6, 0, 4};
    case X86_REG_EDI:
      return {7, 0, 4};
    case X86_REG_AX:
      return {0, 0, 2};
    case X86_REG_CX:
      return {1, 0, 2};
    case X86_REG_DX:
      return {2, 0, 2};
    case X86_REG_BX:
      return {3, 0, 2};
    case X86_REG_SP:
      return {4, 0, 2};
    case X86_REG_BP:
      return {5, 0, 2};
    case X86_REG_SI:
      return {6, 0, 2};
    case X86_REG_DI:
      return {7, 0, 2};
    case X86_REG_AL:
      return {0, 0, 1};
    case X86_REG_CL:
      return {1, 0, 1};
    case X86_REG_DL:
      return {2, 0, 1};
    case X86_REG_BL:
      return {3, 0, 1};
    case X86_REG_AH:
      return {0, 1, 1};
    case X86_REG_CH:
      return {1, 1, 1};
    case X86_REG_DH:
      return {2, 1, 1};
    case X86_REG_BH:
      return {3, 1, 1};
    default:
      return {};
  }
}

const char *gpr_name(int reg) {
  static const char *names[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
  return reg >= 0 && reg < 8 ? names[reg] : "?";
}

bool decoder::decode(ea_t ea, insn *out) {
  uint8_t bytes[16];
  size_t n = 0;
  // An x86 instruction has at most 15 bytes, so 16 are enough. Stopping at the first unreadable
  // byte still lets a short instruction at the end of a segment decode.
  while (n < sizeof bytes && isEnabled(ea + ea_t(n))) {
    bytes[n] = get_byte(ea + ea_t(n));
    ++n;
  }
  // Passing ea makes Capstone report relative jump and call targets as absolute addresses, which
  // direct_target relies on.
  const cs_insn *buf = n == 0 ? nullptr : cs_.decode(bytes, n, ea);
  if (buf == nullptr) return false;
  out->ea = ea;
  out->size = buf->size;
  out->id = buf->id;
  out->text = buf->mnemonic;
  if (buf->op_str[0] != '\0') out->text += std::string(" ") + buf->op_str;
  out->x86 = buf->detail->x86;
  out->rep = false;
  cs_regs rd, wr;
  uint8_t nrd = 0, nwr = 0;
  out->reads.clear();
  out->writes.clear();
  // If Capstone cannot tell the registers, both lists stay empty and decoding still succeeds.
  if (cs_regs_access(cs_.handle(), buf, rd, &nrd, wr, &nwr) == CS_ERR_OK) {
    out->reads.assign(rd, rd + nrd);
    out->writes.assign(wr, wr + nwr);
  }
  for (uint8_t pre : out->x86.prefix)
    if (pre == X86_PREFIX_REP || pre == X86_PREFIX_REPNE) out->rep = true;
  return true;
}

}  // namespace lifter
