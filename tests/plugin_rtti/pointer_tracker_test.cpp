// Following one pointer through straight x86 code: copies, the stack through esp and ebp,
// what calls and unknown instructions spoil, and frames set up and left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/pointer_tracker.hpp"
#include "support/plugin_fixture.hpp"

namespace {

const char *const reg_names[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};

// The registers that hold the pointer, "eax ebx".
std::string holders(const pointer_tracker_t &t) {
  std::string text;
  for (ushort r = 0; r < 8; ++r)
    if (t.holds_register(r)) text += (text.empty() ? "" : " ") + std::string(reg_names[r]);
  return text;
}

struct tracker_case {
  const char *what;
  bool from_argument;  // the first stack argument at entry, else eax
  std::vector<std::vector<uchar>> code;
  const char *holders;
};

const tracker_case tracker_cases[] = {
    {"copied between registers", false, {{0x89, 0xC3}, {0x89, 0xDE}}, "eax ebx esi"},
    {"overwritten by a constant", false, {{0x89, 0xC3}, {0xB8, 0, 0, 0, 0}}, "ebx"},
    {"a byte written to its register", false, {{0xB0, 0x01}}, ""},
    {"pushed and popped", false, {{0x50}, {0x5A}}, "eax edx"},
    {"a call spoils eax, ecx and edx, not ebx",
     false,
     {{0x89, 0xC3}, {0x89, 0xC1}, {0xE8, 0, 0, 0, 0}},
     "ebx"},
    {"an unknown instruction spoils its operand and the implicit registers",
     false,
     {{0x89, 0xC3}, {0x89, 0xC6}, {0xD1, 0xE3}},  // shl ebx, 1
     ""},
    {"kept in a frame whose base is not known, read back",
     false,
     {{0x89, 0x45, 0xF8},
      {0x31, 0xC0},
      {0x8B, 0x4D, 0xF8}},  // mov [ebp-8],eax; xor; mov ecx,[ebp-8]
     "ecx"},
    {"the argument through an ebp frame",
     true,
     {{0x55}, {0x89, 0xE5}, {0x8B, 0x45, 0x08}},  // push ebp; mov ebp,esp; mov eax,[ebp+8]
     "eax"},
    {"the argument through esp after pushes",
     true,
     {{0x53},
      {0x83, 0xEC, 0x14},
      {0x8B, 0x5C, 0x24, 0x1C}},  // push ebx; sub esp,14h; mov ebx,[esp+1Ch]
     "ebx"},
    {"leave gives esp back",
     true,
     {{0x55}, {0x89, 0xE5}, {0x83, 0xEC, 0x20}, {0xC9}, {0x8B, 0x44, 0x24, 0x04}},
     "eax"},
    {"esp aligned: the stack is out of reach",
     true,
     {{0x83, 0xE4, 0xF0}, {0x8B, 0x44, 0x24, 0x04}},  // and esp,-16; mov eax,[esp+4]
     ""},
    {"esp aligned, the stack still reached through ebp",
     true,
     {{0x55}, {0x89, 0xE5}, {0x83, 0xE4, 0xF0}, {0x8B, 0x45, 0x08}},
     "eax"},
    {"a written stack dword holds it no more",
     true,
     {{0xC7, 0x44, 0x24, 0x04, 0, 0, 0, 0}, {0x8B, 0x44, 0x24, 0x04}},
     ""},
};

class PointerTracker : public plugin_database_test {};

TEST_F(PointerTracker, WhereThePointerIsAfterEachRun) {
  for (const tracker_case &c : tracker_cases) {
    pointer_tracker_t t;
    if (c.from_argument)
      t.hold_stack(4);
    else
      t.hold_register(R_ax);
    ea_t ea = fixture_code_start;
    for (const std::vector<uchar> &insn : c.code) {
      put_many_bytes(ea, insn.data(), insn.size());
      ASSERT_EQ(decode_insn(ea), int(insn.size())) << c.what;
      t.step(cmd);
      ea += ea_t(insn.size());
    }
    EXPECT_EQ(holders(t), c.holders) << c.what;
  }
}

}  // namespace
