// Cross-reference order, the alternate call target through the analysis queue, atoea.
#include "auto.hpp"
#include "ida.hpp"
#include "kernel_fixture.hpp"
#include "name.hpp"
#include "netnode.hpp"
#include "xref.hpp"

using analysis_test = kernel_test;

// The sources go in as 0x30, 0x10, 0x20, so a walk in order of insertion would fail; the expected
// list ascends.
TEST_F(analysis_test, data_references_to_an_address_ascend_by_source) {
  const ea_t to = DATA_START + 0x40;
  for (ea_t from : {TEXT_START + 0x30, TEXT_START + 0x10, TEXT_START + 0x20})
    ASSERT_TRUE(add_dref(from, to, dr_R));
  // This code reference comes from 0x18, between two of the data sources, so a walk that mixed the
  // two kinds would put it into `seen`.
  ASSERT_TRUE(add_cref(TEXT_START + 0x18, to, fl_CN));
  std::vector<ea_t> seen;
  for (ea_t x = get_first_dref_to(to); x != BADADDR; x = get_next_dref_to(to, x)) seen.push_back(x);
  EXPECT_EQ(seen, (std::vector<ea_t>{TEXT_START + 0x10, TEXT_START + 0x20, TEXT_START + 0x30}));
  EXPECT_EQ(get_first_cref_to(to), TEXT_START + 0x18);
  // Three data references plus one code reference: this lookup does not separate the kinds.
  EXPECT_EQ(get_xrefs_to(to).size(), 4u);
}

// The target is stored plus one (0x401081 for 0x401080) and must come back without that one.
// Marking only queues the address, so the reference changes when autoWait drains the queue, not
// when the netnode does.
TEST_F(analysis_test, alternate_call_target_becomes_a_call_reference) {
  const ea_t call = TEXT_START + 0x10, target = TEXT_START + 0x80;
  ASSERT_TRUE(create_insn_item(call, 3));
  ASSERT_TRUE(add_func(target, target + 0x10));
  netnode alt("$ vmm functions");
  ASSERT_NE(nodeidx_t(alt), BADNODE);
  ASSERT_TRUE(alt.altset(call, target + 1));
  auto_mark_range(call, call + 1, AU_USED);
  EXPECT_EQ(get_first_fcref_from(call), BADADDR) << "queued, not yet analysed";
  autoWait();
  EXPECT_EQ(get_first_fcref_from(call), target);
  EXPECT_EQ(get_first_cref_to(target), call);
  // Deleting the entry leaves the reference in place until the address is marked and analysed
  // again, so that second pass has to remove a reference as well as add one.
  ASSERT_TRUE(alt.altdel(call));
  auto_mark_range(call, call + 1, AU_USED);
  autoWait();
  EXPECT_EQ(get_first_fcref_from(call), BADADDR) << "the entry is gone, so is its reference";
}

// The stored value is 0x401042: taking off the one gives 0x401041, and clearing bit 0 gives the
// expected 0x401040. The fresh database needs its own segment before an item can be made in it.
TEST_F(analysis_test, arm_uses_its_own_node_and_drops_the_thumb_bit) {
  close_database();
  new_database();
  ph.id = PLFM_ARM;
  ASSERT_TRUE(add_segm(TEXT_START, TEXT_END, ".text", "CODE", SEGPERM_EXEC));
  ASSERT_TRUE(create_insn_item(TEXT_START, 4));
  // The third argument creates the node if need be; the next line opens it by name alone and
  // relies on it being there.
  netnode_check(" $arm", 0, true);
  netnode(" $arm").altset(TEXT_START, (TEXT_START + 0x41) + 1);
  ASSERT_TRUE(set_sreg_at(TEXT_START + 0x40, 20, 1));
  // A register value holds from the address where it is set onwards, so +0x44 sees it and the
  // start of the segment, which lies before +0x40, does not.
  EXPECT_EQ(getSR(TEXT_START + 0x44, 20), 1u);
  EXPECT_EQ(getSR(TEXT_START, 20), BADSEL);
  auto_mark_range(TEXT_START, TEXT_START + 1, AU_USED);
  autoWait();
  EXPECT_EQ(get_first_fcref_from(TEXT_START), TEXT_START + 0x40);
}

TEST_F(analysis_test, atoea_reads_hex_and_names) {
  ASSERT_TRUE(set_name(TEXT_START + 0x20, "add"));
  // A name cannot start with a digit, so text that does is always a number: checked, such a
  // name is refused; unchecked, it is stored as "_0x10".
  ASSERT_FALSE(set_name(TEXT_START + 0x30, "0x10", SN_CHECK | SN_NOWARN));
  ASSERT_TRUE(set_name(TEXT_START + 0x30, "0x10", 0));
  // "add" is also valid hex (0xADD), yet the name wins. "0x10" starts with a digit, so it is the
  // number even though an address was given that text as its name. "123456789" has nine hex digits
  // and does not fit 32 bits.
  struct {
    const char *text;
    bool ok;
    ea_t ea;
  } cases[] = {
      {"0x401000", true, 0x401000},
      {"401000", true, 0x401000},
      {" 0X40100a ", true, 0x40100A},
      {"add", true, TEXT_START + 0x20},
      {"add+8", true, TEXT_START + 0x28},
      {"0x10", true, 0x10},
      {"_0x10", true, TEXT_START + 0x30},
      {"0x10+4", true, 0x14},
      {"aBcDeF01", true, 0xABCDEF01},
      {"FFFFFFFF", true, 0xFFFFFFFF},
      {"0x1g", false, 0},
      {"add+", false, 0},
      {"nosuchname", false, 0},
      {"0x", false, 0},
      {"123456789", false, 0},
      {"", false, 0},
  };
  for (const auto &c : cases) {
    ea_t ea = 0;
    EXPECT_EQ(atoea(c.text, &ea), c.ok) << c.text;
    // On failure only the return value is checked; what `ea` then holds is left open.
    if (c.ok) {
      EXPECT_EQ(ea, c.ea) << c.text;
    }
  }
}

// The first byte is the length, so the item spans 1 + 5 = 6 bytes and the 0xAA after it stays
// outside.
TEST_F(analysis_test, pascal_strings) {
  const uchar text[] = {5, 'S', 'h', 'a', 'p', 'e', 0xAA};
  put_many_bytes(DATA_START, text, sizeof(text));
  EXPECT_EQ(get_max_ascii_length(DATA_START, ASCSTR_PASCAL, ALOPT_IGNHEADS), 6u);
  ASSERT_TRUE(make_ascii_string(DATA_START, 6, ASCSTR_PASCAL));
  EXPECT_TRUE(isASCII(getFlags(DATA_START)));
  EXPECT_EQ(get_item_end(DATA_START), DATA_START + 6);
  char buf[4];
  size_t used = 0;
  // The length byte is not copied out. Four bytes of buffer leave room for three characters and
  // the terminator, and `used` does not count the terminator.
  ASSERT_TRUE(get_ascii_contents2(DATA_START, 6, ASCSTR_PASCAL, buf, sizeof(buf), &used));
  EXPECT_STREQ(buf, "Sha") << "bounded by the buffer";
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(get_byte(TEXT_START), 0xFF) << "bytes without a value";
  EXPECT_EQ(get_long(0x10), 0xFFFFFFFFu) << "outside the segments";
}
