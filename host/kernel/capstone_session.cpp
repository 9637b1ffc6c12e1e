/*
 * Opens Capstone once and decodes one instruction per call into a single reused buffer, which
 * stays null when setup fails.
 */
#include "kernel/capstone_session.hpp"

#include <capstone/capstone.h>

capstone_session::capstone_session() {
  csh h = 0;
  if (cs_open(CS_ARCH_X86, CS_MODE_32, &h) != CS_ERR_OK) return;
  cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
  handle_ = h;
  // cs_malloc reserves room for operand details only if the option is already on, so this comes
  // after cs_option.
  insn_ = cs_malloc(h);
}

capstone_session::~capstone_session() {
  if (insn_ != nullptr) cs_free(insn_, 1);
  if (handle_ != 0) {
    csh h = handle_;
    cs_close(&h);
  }
}

const cs_insn *capstone_session::decode(const uint8_t *code, size_t size, uint64_t address) {
  if (insn_ == nullptr) return nullptr;
  return cs_disasm_iter(handle_, &code, &size, &address, insn_) ? insn_ : nullptr;
}
