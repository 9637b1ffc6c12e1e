// Capstone does the decoding; this file only reduces its detailed view of an instruction to
// what the importer needs for items and references.
#include "loader/elf32_disasm.hpp"

#include <capstone/capstone.h>

namespace elf32 {
namespace {

bool in_group(const cs_insn &insn, uint8_t group) {
  const cs_detail *d = insn.detail;
  for (uint8_t i = 0; i < d->groups_count; ++i)
    if (d->groups[i] == group) return true;
  return false;
}

flow flow_of(const cs_insn &insn) {
  if (in_group(insn, CS_GRP_CALL)) return flow::call;
  if (in_group(insn, CS_GRP_RET) || in_group(insn, CS_GRP_IRET)) return flow::stop;
  if (insn.id == X86_INS_HLT || insn.id == X86_INS_UD2) return flow::stop;
  if (in_group(insn, CS_GRP_JUMP))
    return insn.id == X86_INS_JMP || insn.id == X86_INS_LJMP ? flow::jump : flow::cond_jump;
  return flow::next;
}

}  // namespace

decoder::decoder() {
  csh h = 0;
  if (cs_open(CS_ARCH_X86, CS_MODE_32, &h) != CS_ERR_OK) return;
  cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
  handle_ = h;
  insn_ = cs_malloc(h);
}

decoder::~decoder() {
  if (insn_) cs_free(static_cast<cs_insn *>(insn_), 1);
  if (handle_) {
    csh h = handle_;
    cs_close(&h);
  }
}

bool decoder::decode(const uint8_t *code, size_t size, uint32_t ea, instruction *out) {
  if (!handle_ || !insn_) return false;
  cs_insn *insn = static_cast<cs_insn *>(insn_);
  uint64_t address = ea;
  if (!cs_disasm_iter(handle_, &code, &size, &address, insn)) return false;
  *out = instruction();
  out->ea = ea;
  out->size = uint8_t(insn->size);
  out->kind = flow_of(*insn);
  const cs_x86 &x86 = insn->detail->x86;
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
    } else if (op.type == X86_OP_MEM) {
      if (branch) out->indirect = true;
      v.value = uint32_t(op.mem.disp);
      v.written = (op.access & CS_AC_WRITE) != 0;
      v.based = op.mem.base != X86_REG_INVALID || op.mem.index != X86_REG_INVALID;
      v.base_is_ebx = op.mem.base == X86_REG_EBX && op.mem.index == X86_REG_INVALID;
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
