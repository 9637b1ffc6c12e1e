// The x86 processor module's decoder: Capstone reads the database's bytes, and its detailed
// view is cut down to the operand kinds and the instruction kinds of ua.hpp.
#include "ua.hpp"

#include <capstone/capstone.h>

#include "bytes.hpp"
#include "kernel/capstone_session.hpp"

// Turns the database bytes at an address into the global cmd, one instruction at a time.
// decode_insn resets cmd, gathers the bytes and hands them to the shared Capstone session; fill
// then translates the result, taking the kind from itype_of and the operands from operand_of. Each
// decode overwrites cmd, so a caller must take what it needs before the next one. An instruction
// kind without a mapping still gets its address, size and operands.
insn_t cmd;

namespace {

// No x86 instruction is longer than this, so a full buffer is enough for any one of them.
constexpr int max_insn_length = 15;

// One Capstone session for the whole run.
capstone_session &capstone() {
  // Built on the first call, not during static initialisation, and then reused.
  static capstone_session instance;
  return instance;
}

// The general register a Capstone register is or is part of (al, ax, eax); R_none for others.
ushort general(unsigned r) {
  switch (r) {
    case X86_REG_EAX:
    case X86_REG_AX:
    case X86_REG_AL:
    // ah and al give the same number: dtyp keeps the width, but which of the two bytes was meant
    // is lost.
    case X86_REG_AH:
      return R_ax;
    case X86_REG_ECX:
    case X86_REG_CX:
    case X86_REG_CL:
    case X86_REG_CH:
      return R_cx;
    case X86_REG_EDX:
    case X86_REG_DX:
    case X86_REG_DL:
    case X86_REG_DH:
      return R_dx;
    case X86_REG_EBX:
    case X86_REG_BX:
    case X86_REG_BL:
    case X86_REG_BH:
      return R_bx;
    case X86_REG_ESP:
    case X86_REG_SP:
      return R_sp;
    case X86_REG_EBP:
    case X86_REG_BP:
      return R_bp;
    case X86_REG_ESI:
    case X86_REG_SI:
      return R_si;
    case X86_REG_EDI:
    case X86_REG_DI:
      return R_di;
    default:
      return R_none;
  }
}

// Only call and jmp look at `indirect`; ids without a case become NN_null, which does not mean
// that decoding failed.
ushort itype_of(const cs_insn &insn, bool indirect) {
  switch (insn.id) {
    case X86_INS_ADD:
      return NN_add;
    case X86_INS_AND:
      return NN_and;
    case X86_INS_CALL:
      return indirect ? NN_callni : NN_call;
    case X86_INS_CMP:
      return NN_cmp;
    case X86_INS_DEC:
      return NN_dec;
    case X86_INS_INC:
      return NN_inc;
    case X86_INS_JA:
      return NN_ja;
    case X86_INS_JAE:
      return NN_jae;
    case X86_INS_JB:
      return NN_jb;
    case X86_INS_JBE:
      return NN_jbe;
    case X86_INS_JCXZ:
      return NN_jcxz;
    case X86_INS_JECXZ:
      return NN_jecxz;
    case X86_INS_JG:
      return NN_jg;
    case X86_INS_JGE:
      return NN_jge;
    case X86_INS_JL:
      return NN_jl;
    case X86_INS_JLE:
      return NN_jle;
    case X86_INS_JNO:
      return NN_jno;
    case X86_INS_JNP:
      return NN_jnp;
    case X86_INS_JNS:
      return NN_jns;
    case X86_INS_JNE:
      return NN_jnz;
    case X86_INS_JO:
      return NN_jo;
    case X86_INS_JP:
      return NN_jp;
    case X86_INS_JS:
      return NN_js;
    case X86_INS_JE:
      return NN_jz;
    case X86_INS_JMP:
      return indirect ? NN_jmpni : NN_jmp;
    case X86_INS_LEA:
      return NN_lea;
    case X86_INS_LEAVE:
      return NN_leave;
    case X86_INS_MOV:
      return NN_mov;
    case X86_INS_MOVSX:
      return NN_movsx;
    case X86_INS_MOVZX:
      return NN_movzx;
    case X86_INS_NOP:
      return NN_nop;
    case X86_INS_OR:
      return NN_or;
    case X86_INS_POP:
      return NN_pop;
    case X86_INS_PUSH:
      return NN_push;
    case X86_INS_RET:
      return NN_retn;
    case X86_INS_SUB:
      return NN_sub;
    case X86_INS_TEST:
      return NN_test;
    case X86_INS_XOR:
      return NN_xor;
    default:
      return NN_null;
  }
}

// Every size other than 1 and 2 is reported as a dword, 8-byte operands included.
char dtyp_of(uint8_t size) {
  switch (size) {
    case 1:
      return dt_byte;
    case 2:
      return dt_word;
    default:
      return dt_dword;
  }
}

op_t operand_of(const cs_x86_op &op, bool branch) {
  op_t out;
  out.dtyp = dtyp_of(op.size);
  switch (op.type) {
    case X86_OP_REG:
      out.type = o_reg;
      out.reg = general(op.reg);
      break;
    case X86_OP_IMM:
      // Capstone gives relative branches as absolute targets, so the immediate can serve as the
      // address directly.
      out.type = branch ? o_near : o_imm;
      (branch ? out.addr : out.value) = uint32(op.imm);
      break;
    case X86_OP_MEM: {
      const bool segment = op.mem.segment != X86_REG_INVALID;
      const bool based = op.mem.base != X86_REG_INVALID || op.mem.index != X86_REG_INVALID;
      // A negative displacement is kept as its 32-bit two's complement: [ebp-8] stores 0xFFFFFFF8.
      out.addr = uint32(op.mem.disp);
      // The segment wins over base and index: fs:[eax+4] becomes o_phrase with R_none and addr 4,
      // its eax dropped.
      if (segment || !based) {
        // fs:/gs: addresses are no addresses of the database.
        out.type = segment ? o_phrase : o_mem;
        if (segment) out.phrase = R_none;
        break;
      }
      out.type = op.mem.disp == 0 ? o_phrase : o_displ;
      // With an index but no base this is R_none. [eax+ecx*4+8] gives phrase R_ax, specflag2 R_cx,
      // specflag3 4 and addr 8.
      out.phrase = general(op.mem.base);
      if (op.mem.index != X86_REG_INVALID) {
        out.specflag1 = 1;
        out.specflag2 = general(op.mem.index);
        out.specflag3 = char(op.mem.scale);
      }
      break;
    }
    default:
      break;
  }
  return out;
}

bool in_group(const cs_insn &insn, uint8_t group) {
  const cs_detail *d = insn.detail;
  for (uint8_t i = 0; i < d->groups_count; ++i)
    if (d->groups[i] == group) return true;
  return false;
}

void fill(const cs_insn &insn, ea_t ea) {
  const cs_x86 &x86 = insn.detail->x86;
  const bool branch = in_group(insn, CS_GRP_CALL) || in_group(insn, CS_GRP_JUMP);
  // Judged by the first operand alone: "call eax" and "call [eax]" are indirect, a call to a
  // constant is not.
  const bool indirect = x86.op_count > 0 && x86.operands[0].type != X86_OP_IMM;
  cmd.ea = ea;
  cmd.size = insn.size;
  cmd.itype = itype_of(insn, indirect);
  for (int n = 0; n < x86.op_count && n < UA_MAXOP; ++n) {
    cmd.Operands[n] = operand_of(x86.operands[n], branch);
    // operand_of returns a fresh op_t, so the number has to be set after the assignment.
    cmd.Operands[n].n = uchar(n);
  }
}

}  // namespace

// Returns the instruction's length, or 0 when there are no bytes or they do not decode; cmd then
// stays in its reset state.
int decode_insn(ea_t ea) {
  cmd = insn_t();
  uchar code[max_insn_length];
  size_t size = 0;
  // Stops at the first address without a value, so a short instruction just before a gap still
  // decodes from fewer bytes.
  while (size < sizeof(code) && ea + size >= ea && hasValue(getFlags(ea + ea_t(size)))) {
    code[size] = get_byte(ea + ea_t(size));
    ++size;
  }
  const cs_insn *insn = size == 0 ? nullptr : capstone().decode(code, size, ea);
  if (insn == nullptr) return 0;
  fill(*insn, ea);
  return cmd.size;
}
