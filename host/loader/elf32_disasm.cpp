// Capstone does the decoding; this file only reduces its detailed view of an instruction to
// what the importer needs for items and references.
#include "loader/elf32_disasm.hpp"

#include <capstone/capstone.h>

namespace elf32 {
namespace {

// The kind of flow, from the instruction's groups read in one pass: a call before a return,
// a return before a jump, as an instruction may be in more than one of them.
flow flow_of(const cs_insn &insn) {
  const cs_detail *d = insn.detail;
  bool call = false, ret = false, jump = false;
  for (uint8_t i = 0; i < d->groups_count; ++i) {
    uint8_t g = d->groups[i];
    call |= g == CS_GRP_CALL;
    ret |= g == CS_GRP_RET || g == CS_GRP_IRET;
    jump |= g == CS_GRP_JUMP;
  }
  if (call) return flow::call;
  if (ret) return flow::stop;
  if (insn.id == X86_INS_HLT || insn.id == X86_INS_UD2) return flow::stop;
  if (jump) return insn.id == X86_INS_JMP || insn.id == X86_INS_LJMP ? flow::jump : flow::cond_jump;
  return flow::next;
}

// The general register a capstone register is or is part of (al, ax, eax), NO_REG for others.
uint8_t general(unsigned r) {
  switch (r) {
    case X86_REG_EAX:
    case X86_REG_AX:
    case X86_REG_AL:
    case X86_REG_AH:
      return EAX;
    case X86_REG_ECX:
    case X86_REG_CX:
    case X86_REG_CL:
    case X86_REG_CH:
      return ECX;
    case X86_REG_EDX:
    case X86_REG_DX:
    case X86_REG_DL:
    case X86_REG_DH:
      return EDX;
    case X86_REG_EBX:
    case X86_REG_BX:
    case X86_REG_BL:
    case X86_REG_BH:
      return EBX;
    case X86_REG_ESP:
    case X86_REG_SP:
      return ESP;
    case X86_REG_EBP:
    case X86_REG_BP:
      return EBP;
    case X86_REG_ESI:
    case X86_REG_SI:
      return ESI;
    case X86_REG_EDI:
    case X86_REG_DI:
      return EDI;
    default:
      return NO_REG;
  }
}

// The general registers an instruction writes: the ones it writes implicitly and its register
// operands marked written. This is the write set cs_regs_access gathers for x86, read straight
// from the detail without its copying and sorting of both sets (a cost on every instruction).
uint8_t written_registers(const cs_insn &insn) {
  const cs_detail *d = insn.detail;
  uint8_t mask = 0;
  auto note = [&mask](unsigned r) {
    uint8_t g = general(r);
    if (g != NO_REG) mask |= uint8_t(1u << g);
  };
  for (uint8_t i = 0; i < d->regs_write_count; ++i) note(d->regs_write[i]);
  for (uint8_t i = 0; i < d->x86.op_count; ++i) {
    const cs_x86_op &op = d->x86.operands[i];
    if (op.type == X86_OP_REG && (op.access & CS_AC_WRITE)) note(op.reg);
  }
  return mask;
}

bool frame_slot(const cs_x86_op &op) {
  return op.type == X86_OP_MEM && op.mem.base == X86_REG_EBP && op.mem.index == X86_REG_INVALID &&
         op.mem.segment == X86_REG_INVALID;
}

// The register forms decode() names: add r32, imm; pop r32; mov r32, [esp]; copies between
// registers and the frame.
void note_register_forms(const cs_insn &insn, instruction *out) {
  const cs_x86 &x86 = insn.detail->x86;
  const cs_x86_op *op = x86.operands;
  for (uint8_t i = 0; i < x86.op_count; ++i)
    if (frame_slot(op[i]) && (op[i].access & CS_AC_WRITE)) {
      out->writes_frame = true;
      out->frame_disp = uint32_t(op[i].mem.disp);
    }
  if (insn.id == X86_INS_MOV && x86.op_count == 2 && frame_slot(op[0]) &&
      op[1].type == X86_OP_REG && op[1].size == 4)
    out->spilled = general(op[1].reg);
  bool r32 = x86.op_count >= 1 && op[0].type == X86_OP_REG && op[0].size == 4;
  if (!r32) return;
  uint8_t r = general(op[0].reg);
  if (insn.id == X86_INS_ADD && x86.op_count == 2 && op[1].type == X86_OP_IMM) {
    out->add_reg = r;
    out->add_imm = uint32_t(op[1].imm);
  } else if (insn.id == X86_INS_POP && x86.op_count == 1) {
    out->pop_reg = r;
  } else if (insn.id == X86_INS_MOV && x86.op_count == 2 && frame_slot(op[1])) {
    out->reloaded = r;
    out->frame_disp = uint32_t(op[1].mem.disp);
  } else if (insn.id == X86_INS_MOV && x86.op_count == 2 && op[1].type == X86_OP_REG &&
             op[1].size == 4) {
    out->copy_to = r;
    out->copy_from = general(op[1].reg);
  } else if (insn.id == X86_INS_LEA && x86.op_count == 2 && op[1].mem.index == X86_REG_INVALID &&
             op[1].mem.segment == X86_REG_INVALID) {
    out->copy_to = r;
    out->copy_from = general(op[1].mem.base);
    out->copy_disp = uint32_t(op[1].mem.disp);
  } else if (insn.id == X86_INS_MOV && x86.op_count == 2 && op[1].type == X86_OP_MEM &&
             op[1].mem.base == X86_REG_ESP && op[1].mem.index == X86_REG_INVALID &&
             op[1].mem.disp == 0 && op[1].mem.segment == X86_REG_INVALID) {
    out->load_return_reg = r;
  }
}

}  // namespace

bool decoder::decode(const uint8_t *code, size_t size, uint32_t ea, instruction *out) {
  const cs_insn *insn = cs_.decode(code, size, ea);
  if (insn == nullptr) return false;
  *out = instruction();
  out->ea = ea;
  out->size = uint8_t(insn->size);
  out->kind = flow_of(*insn);
  const cs_x86 &x86 = insn->detail->x86;
  out->endbr = insn->id == X86_INS_ENDBR32;
  out->lea = insn->id == X86_INS_LEA;
  out->writes = written_registers(*insn);
  note_register_forms(*insn, out);
  bool branch = out->kind == flow::call || out->kind == flow::jump || out->kind == flow::cond_jump;
  for (uint8_t i = 0; i < x86.op_count; ++i) {
    const cs_x86_op &op = x86.operands[i];
    operand_value v;
    v.opnum = i;
    if (op.type == X86_OP_IMM) {
      if (branch && x86.op_count == 1) {  // the target of a direct branch, not a constant
        out->direct = true;
        out->target = uint32_t(op.imm);
        continue;
      }
      v.immediate = true;
      v.value = uint32_t(op.imm);
      if (op.size == 4) v.field = x86.encoding.imm_offset;
    } else if (op.type == X86_OP_MEM) {
      if (branch) out->indirect = true;
      v.value = uint32_t(op.mem.disp);
      v.written = (op.access & CS_AC_WRITE) != 0;
      v.based = op.mem.base != X86_REG_INVALID || op.mem.index != X86_REG_INVALID;
      v.base = general(op.mem.base);
      v.index = general(op.mem.index);
      v.field = x86.encoding.disp_size == 4 ? x86.encoding.disp_offset : 0;
      if (op.mem.segment != X86_REG_INVALID) continue;  // fs:/gs: offsets are no addresses
    } else {
      if (branch && op.type == X86_OP_REG) out->indirect = true;
      continue;
    }
    out->values.push_back(v);
  }
  return true;
}

}  // namespace elf32
