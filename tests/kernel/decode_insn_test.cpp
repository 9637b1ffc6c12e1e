// The processor module's decoder: instruction kinds, lengths and operands as plug-ins read
// them from `cmd`, and bytes that are no instruction.
#include <string>

#include "kernel_fixture.hpp"
#include "ua.hpp"

namespace {

using decode_insn_test = kernel_test;

// The position in the array is the x86 register number, so the order is fixed: 0x53 is 0x50 + 3,
// push ebx.
const char *const reg_names[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};

// Numbers from 8 up give "none" instead of reading past the array.
std::string reg_text(ushort r) { return r < 8 ? reg_names[r] : "none"; }

std::string hex(uint32 v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%X", v);
  return buf;
}

// "reg eax", "imm 1C", "displ [ebx+esi*4]+8", "near 401010"...
std::string operand_text(const op_t &op) {
  // Only byte and word operands get a mark. A dword prints bare, and so does any other type, so a
  // row without a mark does not prove the operand is a dword.
  const char *size = op.dtyp == dt_byte ? "b " : op.dtyp == dt_word ? "w " : "";
  switch (op.type) {
    case o_void:
      return "";
    case o_reg:
      return std::string("reg ") + size + reg_text(op.reg);
    case o_imm:
      return "imm " + hex(op.value);
    case o_mem:
      return std::string("mem ") + size + hex(op.addr);
    case o_phrase:
    case o_displ: {
      std::string text = std::string(op.type == o_phrase ? "phrase " : "displ ") + size + "[" +
                         reg_text(op.phrase);
      // A nonzero specflag1 means there is an index register: specflag2 is its number and
      // specflag3 the factor itself, not its power of two. In 8B 04 B3 the last byte splits into
      // 2, 6, 3, which prints as [ebx+esi*4]. 89 04 24 also has such a byte, but its index field
      // means none, so it prints [esp].
      if (op.specflag1 != 0)
        text += "+" + reg_text(op.specflag2) + "*" + std::to_string(int(op.specflag3));
      text += "]";
      if (op.type == o_displ) text += "+" + hex(op.addr);
      return text;
    }
    case o_near:
      return "near " + hex(op.addr);
    // An operand type not handled above gives a text that matches no row, so it fails the test
    // instead of passing as empty.
    default:
      return "?";
  }
}

// Near targets count from the end of the instruction: E8 0B at 401000 is 5 bytes long, so 401000 +
// 5 + B = 401010, and 74 07 gives 401000 + 2 + 7 = 401009. An empty text stands for an o_void
// operand.
TEST_F(decode_insn_test, kinds_lengths_and_operands) {
  const struct {
    std::vector<uchar> bytes;
    ushort itype;
    int size;
    const char *op0, *op1;
  } rows[] = {
      {{0x68, 0xCC, 0, 0, 0}, NN_push, 5, "imm CC", ""},
      {{0x53}, NN_push, 1, "reg ebx", ""},
      {{0xE8, 0x0B, 0, 0, 0}, NN_call, 5, "near 401010", ""},
      {{0xFF, 0x50, 0x08}, NN_callni, 3, "displ [eax]+8", ""},
      {{0xC7, 0x03, 0x60, 0xA1, 0x04, 0x08}, NN_mov, 6, "phrase [ebx]", "imm 804A160"},
      {{0x8B, 0x5C, 0x24, 0x1C}, NN_mov, 4, "reg ebx", "displ [esp]+1C"},
      {{0x89, 0x04, 0x24}, NN_mov, 3, "phrase [esp]", "reg eax"},
      {{0x8B, 0x04, 0xB3}, NN_mov, 3, "reg eax", "phrase [ebx+esi*4]"},
      {{0xC6, 0x43, 0x0D, 0x05}, NN_mov, 4, "displ b [ebx]+D", "imm 5"},
      {{0xA1, 0x00, 0x30, 0x40, 0x00}, NN_mov, 5, "reg eax", "mem 403000"},
      {{0x8D, 0x83, 0x10, 0, 0, 0}, NN_lea, 6, "reg eax", "displ [ebx]+10"},
      {{0x83, 0xEC, 0x0C}, NN_sub, 3, "reg esp", "imm C"},
      {{0x74, 0x07}, NN_jz, 2, "near 401009", ""},
      {{0xEB, 0x00}, NN_jmp, 2, "near 401002", ""},
      {{0xC3}, NN_retn, 1, "", ""},
      {{0x99}, NN_null, 1, "", ""},  // cdq: a kind the module does not tell apart
  };
  for (const auto &r : rows) {
    // Rows overwrite each other at one address, so a short row is followed by leftovers of a
    // longer one and the decoder must stop at its own length.
    put_many_bytes(TEXT_START, r.bytes.data(), r.bytes.size());
    const std::string what = std::to_string(r.bytes[0]) + " " + r.op0;
    // The decoder fills the global `cmd`, so it has to run before the checks below; a wrong size
    // ends the test, as the operands would then mean little.
    ASSERT_EQ(decode_insn(TEXT_START), r.size) << what;
    EXPECT_EQ(cmd.ea, TEXT_START) << what;
    EXPECT_EQ(cmd.itype, r.itype) << what;
    EXPECT_EQ(operand_text(cmd.Operands[0]), r.op0) << what;
    EXPECT_EQ(operand_text(cmd.Operands[1]), r.op1) << what;
  }
}

// The good decode comes first on purpose: it leaves a push in `cmd`, so the zeros seen after the
// failed one show that failure clears it.
TEST_F(decode_insn_test, bytes_that_are_no_instruction_clear_cmd) {
  const uchar push[] = {0x53};
  put_many_bytes(TEXT_START, push, sizeof(push));
  ASSERT_EQ(decode_insn(TEXT_START), 1);
  // Bytes without values (the code segment is not loaded there), and outside every segment.
  EXPECT_EQ(decode_insn(TEXT_START + 0x100), 0);
  EXPECT_EQ(cmd.itype, NN_null);
  EXPECT_EQ(cmd.size, 0);
  EXPECT_EQ(decode_insn(0x10), 0);
  // A call cut short by the end of the loaded bytes.
  const ea_t last = DATA_END - 2;
  // E8 needs four more bytes, but only one fits before DATA_END.
  const uchar call[] = {0xE8, 0x00};
  put_many_bytes(last, call, sizeof(call));
  EXPECT_EQ(decode_insn(last), 0);
}

}  // namespace
