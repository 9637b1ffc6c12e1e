// Alternate call targets: the record the processor module keeps per call instruction, which
// processor's netnode holds it, ARM's Thumb bit, and the code reference that follows a record
// once the call is reanalysed.
#include "classes/alt_calls.hpp"

#include "classes_fixture.hpp"

namespace {

// Exercises set_alt_call and reset_alt_calls through what they leave behind: a value in the
// processor's netnode and a code reference from the call. The value is the target plus one, so
// that 0 can mean no record. Tests read the node straight after a call but run autoWait before
// looking at references, since those change only once the queued analysis has run.
constexpr ea_t CALL = TEXT_START + 0x100, TARGET = TEXT_START + 0x200;
constexpr ea_t OTHER_CALL = TEXT_START + 0x110;
// The segment register that tells Thumb from ARM code: the tests set it to 1 at the target for
// Thumb and to 0 for ARM.
constexpr int arm_thumb_register = 20;

class alt_calls_test : public classes_test {
 protected:
  // A database for processor `id` with its alternate-call node (the processor module creates
  // it), two call instructions and two functions.
  void open_for(int id) {
    // Drops whatever database is open, so a test can call this again for another processor, as the
    // node test does in its loop.
    close_database();
    new_database();
    ph.id = id;
    // The names have to match exactly, including the space that ARM's begins with.
    netnode_check(id == PLFM_ARM    ? " $arm"
                  : id == PLFM_MIPS ? "$ mips"
                                    : "$ vmm functions",
                  0, true);
    ASSERT_TRUE(add_segm(TEXT_START, TEXT_END, ".text", "CODE", SEGPERM_READ | SEGPERM_EXEC));
    ASSERT_TRUE(create_insn_item(CALL, 4));
    ASSERT_TRUE(create_insn_item(OTHER_CALL, 4));
    function(TARGET, "target");
    function(TARGET + 0x40, "other");
  }
  // ph is global, so the processor id has to be put back or later tests would run under the last
  // one chosen here.
  void TearDown() override {
    classes_test::TearDown();
    ph.id = PLFM_386;
  }
};

}  // namespace

TEST_F(alt_calls_test, each_processor_has_its_own_node) {
  struct node_case {
    int processor;
    const char *node;
  };
  const node_case cases[] = {
      {PLFM_386, "$ vmm functions"}, {PLFM_MIPS, "$ mips"}, {PLFM_ARM, " $arm"}};
  for (const node_case &c : cases) {
    SCOPED_TRACE(c.node);
    open_for(c.processor);
    set_alt_call(CALL, TARGET);
    EXPECT_EQ(netnode(c.node).altval(CALL, atag), TARGET + 1);
    autoWait();
    EXPECT_EQ(get_first_fcref_from(CALL), TARGET);
    // BADADDR as the target takes the record away: the value reads 0 again and the reference goes
    // with it.
    set_alt_call(CALL, BADADDR);
    EXPECT_EQ(netnode(c.node).altval(CALL, atag), 0u);
    autoWait();
    EXPECT_EQ(get_first_fcref_from(CALL), BADADDR);
  }
}

TEST_F(alt_calls_test, only_an_instruction_gets_a_record) {
  open_for(PLFM_386);
  netnode node("$ vmm functions");
  // The first address lies inside the four-byte instruction at CALL, the second where no
  // instruction was created.
  for (ea_t not_an_instruction : {CALL + 1, TEXT_START + 0x300}) {
    set_alt_call(not_an_instruction, TARGET);
    EXPECT_EQ(node.altval(not_an_instruction, atag), 0u);
  }
  // Checks the whole node, so a record filed under some other address would show up as well.
  EXPECT_EQ(node.alt1st(atag), BADNODE);
}

TEST_F(alt_calls_test, thumb_targets_are_stored_with_bit_0_and_reset_by_that_address) {
  open_for(PLFM_ARM);
  ASSERT_TRUE(set_sreg_at(TARGET, arm_thumb_register, 1));  // Thumb code from TARGET on
  netnode node(" $arm");
  set_alt_call(CALL, TARGET);
  // For an even TARGET, bit 0 adds one and the storage rule another, so the value is TARGET + 2.
  EXPECT_EQ(node.altval(CALL, atag), (TARGET | 1) + 1);
  autoWait();
  EXPECT_EQ(get_first_fcref_from(CALL), TARGET) << "the reference goes to the code itself";

  reset_alt_calls(TARGET);
  EXPECT_EQ(node.altval(CALL, atag), (TARGET | 1) + 1) << "the even address matches no record";
  // Records are matched by the stored address, so a Thumb target has to be passed with bit 0 set.
  reset_alt_calls(TARGET | 1);
  EXPECT_EQ(node.altval(CALL, atag), 0u);
  autoWait();
  EXPECT_EQ(get_first_fcref_from(CALL), BADADDR);
}

TEST_F(alt_calls_test, arm_code_keeps_an_even_target) {
  open_for(PLFM_ARM);
  ASSERT_TRUE(set_sreg_at(TARGET, arm_thumb_register, 0));
  set_alt_call(CALL, TARGET);
  EXPECT_EQ(netnode(" $arm").altval(CALL, atag), TARGET + 1);
  set_alt_call(OTHER_CALL, TARGET + 0x41);  // bit 0 already set: kept as it is
  // 0x41 is already odd, so just the storage rule's one is added: 0x42.
  EXPECT_EQ(netnode(" $arm").altval(OTHER_CALL, atag), TARGET + 0x42);
}

TEST_F(alt_calls_test, reset_removes_every_record_of_the_target_and_no_other) {
  open_for(PLFM_386);
  netnode node("$ vmm functions");
  set_alt_call(CALL, TARGET);
  set_alt_call(OTHER_CALL, TARGET);
  set_alt_call(CALL + 0x20, TARGET + 0x40);  // not code: ignored
  // The instruction must exist before the call below, or its record would be ignored like the
  // previous one.
  ASSERT_TRUE(create_insn_item(CALL + 0x30, 4));
  set_alt_call(CALL + 0x30, TARGET + 0x40);
  autoWait();

  // A reset that matches nothing comes first, to show that both records survive it.
  reset_alt_calls(TARGET + 0x80);  // no record points there
  EXPECT_EQ(node.altval(CALL, atag), TARGET + 1);
  EXPECT_EQ(node.altval(OTHER_CALL, atag), TARGET + 1);

  reset_alt_calls(TARGET);
  EXPECT_EQ(node.altval(CALL, atag), 0u);
  EXPECT_EQ(node.altval(OTHER_CALL, atag), 0u);
  // The surviving record holds TARGET + 0x40 plus one.
  EXPECT_EQ(node.altval(CALL + 0x30, atag), TARGET + 0x41);
  autoWait();
  EXPECT_EQ(get_first_fcref_from(CALL), BADADDR);
  EXPECT_EQ(get_first_fcref_from(OTHER_CALL), BADADDR);
  EXPECT_EQ(get_first_fcref_from(CALL + 0x30), TARGET + 0x40);
}

TEST_F(alt_calls_test, without_the_node_nothing_is_recorded) {
  open_for(PLFM_386);
  // open_for created the node, so it is removed again to get a database without one.
  netnode("$ vmm functions").kill();
  set_alt_call(CALL, TARGET);
  autoWait();
  EXPECT_EQ(get_first_fcref_from(CALL), BADADDR);
  EXPECT_FALSE(netnode("$ vmm functions").exists()) << "the node is the processor module's";
  // No result to check: the call just has to return when there is no node.
  reset_alt_calls(TARGET);
}
