// Items: an instruction or data item made over bytes that other items cover undefines those
// items whole, also where they reach out of the new item's range; over bytes no item covers
// it only takes them. Either way the address keeps its references and names.
#include <string>

#include "kernel_fixture.hpp"
#include "name.hpp"
#include "xref.hpp"

using items_test = kernel_test;

namespace {

// One letter per byte of [from, from + n): h head, t tail, . unexplored.
std::string layout(ea_t from, int n) {
  std::string s;
  for (ea_t ea = from; ea < from + ea_t(n); ++ea) {
    flags_t f = getFlags(ea);
    s += isHead(f) ? 'h' : isTail(f) ? 't' : '.';
  }
  return s;
}

}  // namespace

TEST_F(items_test, an_item_undefines_the_items_it_overlaps_whole) {
  const ea_t at = DATA_START + 0x10;
  struct {
    const char *what;
    ea_t before_start;     // a dword there first, BADADDR for none
    ea_t start;            // then a 2-byte word
    const char *expected;  // the bytes of [at - 4, at + 8)
  } cases[] = {
      {"fresh bytes", BADADDR, at, "....ht......"},
      {"over the tail of a dword that starts before", at - 2, at, "....ht......"},
      {"over the head of a longer dword", at, at, "....ht......"},
      {"over the middle of a dword", at - 1, at, "....ht......"},
      {"its last byte over the head of a dword", at + 1, at, "....ht......"},
      {"beside a dword, touching nothing", at + 2, at, "....hthttt.."},
      {"a dword that ends where the word starts", at - 4, at, "htttht......"},
  };
  for (const auto &c : cases) {
    do_unknown_range(DATA_START, DATA_END - DATA_START, DOUNK_SIMPLE);
    if (c.before_start != BADADDR) ASSERT_TRUE(doDwrd(c.before_start, 4)) << c.what;
    ASSERT_TRUE(do_data_ex(c.start, wordflag(), 2, BADADDR)) << c.what;
    EXPECT_EQ(layout(at - 4, 12), c.expected) << c.what;
  }
}

TEST_F(items_test, an_instruction_over_items_takes_their_bytes) {
  const ea_t at = TEXT_START + 0x20;
  ASSERT_TRUE(create_insn_item(at, 4));
  ASSERT_TRUE(create_insn_item(at + 4, 2));
  // An instruction decoded one byte in, over the last byte of the first and the head of the
  // second: both go whole.
  ASSERT_TRUE(create_insn_item(at + 1, 4));
  EXPECT_EQ(layout(at, 7), ".httt..");
  EXPECT_TRUE(isCode(getFlags(at + 1)));
}

TEST_F(items_test, an_item_keeps_the_references_and_name_of_its_address) {
  const ea_t referenced = DATA_START + 0x40, named = DATA_START + 0x48;
  ASSERT_TRUE(add_dref(TEXT_START, referenced, dr_R));
  ASSERT_TRUE(set_name(named, "counter", SN_NOWARN));
  for (bool covered_before : {false, true}) {
    if (covered_before) {
      ASSERT_TRUE(doByte(referenced, 1));
      ASSERT_TRUE(doByte(named + 1, 1));
    }
    ASSERT_TRUE(doDwrd(referenced, 4));
    ASSERT_TRUE(doDwrd(named, 4));
    flags_t r = getFlags(referenced), n = getFlags(named);
    EXPECT_TRUE(hasRef(r) && has_dummy_name(r)) << covered_before;
    EXPECT_TRUE(has_user_name(n)) << covered_before;
    EXPECT_EQ(get_name_str(named), "counter");
    do_unknown_range(DATA_START, DATA_END - DATA_START, DOUNK_SIMPLE);
  }
}
