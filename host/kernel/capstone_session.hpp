// One Capstone handle for 32-bit x86 with operand details on, and the instruction buffer it
// decodes into, reused by every call. The importer, the lifter and the processor module's
// decoder each keep one.
#pragma once
#include <cstddef>
#include <cstdint>

struct cs_insn;

class capstone_session {
 public:
  capstone_session();
  ~capstone_session();
  capstone_session(const capstone_session &) = delete;
  capstone_session &operator=(const capstone_session &) = delete;

  bool ok() const { return insn_ != nullptr; }
  size_t handle() const { return handle_; }  // Capstone's csh
  // The instruction at `address` from `code` (at most `size` bytes); nullptr when the bytes
  // form none. It stays valid until the next call.
  const cs_insn *decode(const uint8_t *code, size_t size, uint64_t address);

 private:
  size_t handle_ = 0;
  cs_insn *insn_ = nullptr;
};
