// The program as this tree's compiler builds it keeps what it exists for: main calls through
// the virtual tables and allocates with operator new, and every function the pseudocode side
// file describes is there under its symbol name.
#include <gtest/gtest.h>

#include <memory>

#include "bytes.hpp"
#include "funcs.hpp"
#include "kernel/database.hpp"
#include "loader/elf32.hpp"
#include "loader/pseudo_file.hpp"
#include "name.hpp"
#include "xref.hpp"

namespace {

class FreshBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    swap_database(std::make_unique<database>());
    qstring error;
    ASSERT_TRUE(import_elf32(QUILLON_BINARY_DIR "/sample/dispatch_demo", &error)) << error;
  }
};

// call dword ptr [reg + disp]: FF /2 with a memory operand.
bool is_indirect_call(ea_t ea) {
  return isCode(getFlags(ea)) && get_byte(ea) == 0xFF && ((get_byte(ea + 1) >> 3) & 7) == 2 &&
         (get_byte(ea + 1) >> 6) != 3;
}

TEST_F(FreshBuild, MainCallsThroughTheTablesAndAllocates) {
  func_t *main_fn = get_func(get_name_ea(BADADDR, "main"));
  ASSERT_NE(main_fn, nullptr);
  int virtual_calls = 0, allocations = 0;
  ea_t alloc = get_name_ea(BADADDR, "._Znwj");
  for (ea_t ea = main_fn->startEA; ea != BADADDR; ea = next_head(ea, main_fn->endEA)) {
    virtual_calls += is_indirect_call(ea);
    for (ea_t to = get_first_fcref_from(ea); to != BADADDR; to = get_next_fcref_from(ea, to))
      allocations += to == alloc;
  }
  EXPECT_EQ(virtual_calls, 6);  // f1, f2, f3, the delete, show, show2
  EXPECT_EQ(allocations, 2);
}

TEST_F(FreshBuild, EveryFunctionOfTheSideFileExists) {
  std::vector<pseudo_section> sections;
  qstring error;
  ASSERT_TRUE(
      read_pseudo_file(QUILLON_SOURCE_DIR "/sample/dispatch_demo.pseudo", &sections, &error))
      << error;
  EXPECT_GE(sections.size(), 28u);
  for (const pseudo_section &s : sections) {
    ea_t ea = get_name_ea(BADADDR, s.name.c_str());
    func_t *f = get_func(ea);
    EXPECT_TRUE(f && f->startEA == ea) << s.name;
  }
}

}  // namespace
