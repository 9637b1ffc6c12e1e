// The importer's table of decoded instructions: found by address, walked in address order
// across pages and blocks, an instruction decoded again at an address replacing the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "loader/elf32_code_map.hpp"

namespace {

using elf32::code_map;
using elf32::instruction;

instruction at(uint32_t ea, uint8_t size = 1) {
  instruction insn;
  insn.ea = ea;
  insn.size = size;
  insn.target = ea ^ 0x5A5A5A5Au;  // something of its own to check it comes back whole
  return insn;
}

std::vector<uint32_t> walk(const code_map &map, code_map::iterator from) {
  std::vector<uint32_t> eas;
  for (auto it = from; it != map.end(); ++it) eas.push_back(it->ea);
  return eas;
}

// Both ends of a page, both sides of a page boundary, pages far apart, the top of the
// address space; put in no order.
const std::vector<uint32_t> SCATTERED = {0x5000,     0x0FFF, 0x1000, 0x0,       0xFFFFFFFF,
                                         0x00401234, 0x4FFF, 0x10,   0xFFFFF000};

code_map scattered() {
  code_map map;
  for (uint32_t ea : SCATTERED) map.put(at(ea));
  return map;
}

TEST(Elf32CodeMap, WalksInAddressOrderAndFindsEachInstruction) {
  code_map map = scattered();
  std::vector<uint32_t> sorted = SCATTERED;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(walk(map, map.begin()), sorted);
  for (uint32_t ea : SCATTERED) {
    const instruction *found = map.find(ea);
    ASSERT_NE(found, nullptr) << std::hex << ea;
    EXPECT_EQ(found->ea, ea);
    EXPECT_EQ(found->target, ea ^ 0x5A5A5A5Au);
  }
}

TEST(Elf32CodeMap, FindsNothingWhereNothingWasDecoded) {
  code_map map = scattered();
  // In a page that holds others, and in pages that hold none.
  for (uint32_t ea : {0x1u, 0x0FFEu, 0x1001u, 0x2000u, 0x00401233u, 0xFFFFFFFEu, 0x80000000u})
    EXPECT_EQ(map.find(ea), nullptr) << std::hex << ea;
  code_map empty;
  EXPECT_EQ(empty.find(0), nullptr);
  EXPECT_TRUE(empty.begin() == empty.end());
  EXPECT_TRUE(empty.lower_bound(0) == empty.end());
}

TEST(Elf32CodeMap, LowerBoundIsTheFirstInstructionAtOrAfter) {
  code_map map = scattered();
  struct bound_case {
    uint32_t ea;
    std::vector<uint32_t> from;  // what a walk from lower_bound(ea) meets
  };
  const bound_case cases[] = {
      {0x0, {0x0, 0x10, 0x0FFF, 0x1000, 0x4FFF, 0x5000, 0x00401234, 0xFFFFF000, 0xFFFFFFFF}},
      {0x1, {0x10, 0x0FFF, 0x1000, 0x4FFF, 0x5000, 0x00401234, 0xFFFFF000, 0xFFFFFFFF}},
      // past the last of a page: on to the next page
      {0x1001, {0x4FFF, 0x5000, 0x00401234, 0xFFFFF000, 0xFFFFFFFF}},
      // in a page that holds none
      {0x3000, {0x4FFF, 0x5000, 0x00401234, 0xFFFFF000, 0xFFFFFFFF}},
      {0x00401234, {0x00401234, 0xFFFFF000, 0xFFFFFFFF}},
      {0xFFFFF001, {0xFFFFFFFF}},
      {0xFFFFFFFF, {0xFFFFFFFF}},
  };
  for (const bound_case &c : cases)
    EXPECT_EQ(walk(map, map.lower_bound(c.ea)), c.from) << std::hex << c.ea;
  code_map ends_early;
  ends_early.put(at(0x100));
  EXPECT_TRUE(ends_early.lower_bound(0x101) == ends_early.end());
}

TEST(Elf32CodeMap, ARangeHoldsTheInstructionsFromItsStartToBeforeItsEnd) {
  code_map map = scattered();
  struct range_case {
    uint32_t from, to;
    std::vector<uint32_t> held;
  };
  const range_case cases[] = {
      {0x0, 0x1000, {0x0, 0x10, 0x0FFF}},  // up to a page boundary
      {0x0, 0x1001, {0x0, 0x10, 0x0FFF, 0x1000}},
      {0x11, 0x0FFF, {}},  // between two of one page
      {0x10, 0x4FFF, {0x10, 0x0FFF, 0x1000}},
      {0x1001, 0x00401235, {0x4FFF, 0x5000, 0x00401234}},  // over pages that hold none
      {0x2000, 0x3000, {}},
      {0x00401234, 0xFFFFFFFF, {0x00401234, 0xFFFFF000}},
      {0x5000, 0x5000, {}},
  };
  for (const range_case &c : cases) {
    std::vector<uint32_t> held;
    for (const instruction &insn : map.range(c.from, c.to)) held.push_back(insn.ea);
    EXPECT_EQ(held, c.held) << std::hex << c.from << "-" << c.to;
  }
}

TEST(Elf32CodeMap, AnInstructionDecodedAgainReplacesTheFirst) {
  code_map map = scattered();
  map.put(at(0x1000, 7));
  EXPECT_EQ(map.find(0x1000)->size, 7);
  std::vector<uint32_t> sorted = SCATTERED;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(walk(map, map.begin()), sorted);
}

// More instructions than one block holds, on more pages than one: each keeps its own.
TEST(Elf32CodeMap, KeepsManyInstructionsApart) {
  code_map map;
  const uint32_t count = 20000;
  for (uint32_t i = count; i-- > 0;) map.put(at(0x08048000 + 3 * i, uint8_t(1 + i % 15)));
  uint32_t seen = 0;
  for (const instruction &insn : map) {
    ASSERT_EQ(insn.ea, 0x08048000 + 3 * seen);
    ASSERT_EQ(insn.size, 1 + seen % 15);
    ASSERT_EQ(insn.target, insn.ea ^ 0x5A5A5A5Au);
    ++seen;
  }
  EXPECT_EQ(seen, count);
}

}  // namespace
