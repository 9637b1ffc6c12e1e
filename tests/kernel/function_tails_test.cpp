// Function tails: a separate part of a function belongs to it for every lookup by address,
// is no function of its own, and goes with the function it belongs to.
#include "funcs.hpp"
#include "kernel_fixture.hpp"

using function_tails_test = kernel_test;

namespace {

std::vector<std::pair<ea_t, ea_t>> tails_of(func_t *pfn) {
  std::vector<std::pair<ea_t, ea_t>> tails;
  func_tail_iterator_t it(pfn);
  for (bool more = it.first(); more; more = it.next())
    tails.emplace_back(it.chunk().startEA, it.chunk().endEA);
  return tails;
}

}  // namespace

TEST_F(function_tails_test, a_tail_answers_for_its_function) {
  constexpr ea_t f = TEXT_START + 0x100, g = TEXT_START + 0x200, cold = TEXT_START + 0x20,
                 cold2 = TEXT_START + 0x400;
  ASSERT_TRUE(add_func(f, f + 0x40));
  ASSERT_TRUE(add_func(g, g + 0x10));
  ASSERT_TRUE(append_func_tail(get_func(f), cold2, cold2 + 8));
  ASSERT_TRUE(append_func_tail(get_func(f), cold, cold + 0x10));
  EXPECT_EQ(get_func(cold + 4)->startEA, f);
  EXPECT_EQ(get_func_num(cold + 4), get_func_num(f));
  func_t *chunk = get_fchunk(cold + 4);
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->startEA, cold);
  EXPECT_TRUE(chunk->flags & FUNC_TAIL);
  EXPECT_EQ(chunk->owner, f);
  EXPECT_EQ(get_fchunk(f), get_func(f));
  EXPECT_EQ(get_func_qty(), 2u);
  EXPECT_EQ(tails_of(get_func(f)),
            (std::vector<std::pair<ea_t, ea_t>>{{cold, cold + 0x10}, {cold2, cold2 + 8}}));
  EXPECT_TRUE(tails_of(get_func(g)).empty());

  // No part overlaps another, whoever owns it.
  EXPECT_FALSE(append_func_tail(get_func(g), cold + 8, cold + 0x18));
  EXPECT_FALSE(append_func_tail(get_func(g), f + 0x30, f + 0x50));
  EXPECT_FALSE(append_func_tail(get_func(g), cold2 + 8, cold2 + 8));
  EXPECT_FALSE(add_func(cold + 8, cold + 0x30));

  // Removed alone, or with its function.
  EXPECT_FALSE(remove_func_tail(get_func(g), cold2));
  EXPECT_TRUE(remove_func_tail(get_func(f), cold2));
  EXPECT_EQ(get_func(cold2), nullptr);
  ASSERT_TRUE(del_func(f));
  EXPECT_EQ(get_func(cold), nullptr);
  EXPECT_EQ(get_fchunk(cold), nullptr);
  EXPECT_TRUE(add_func(cold, cold + 0x10));
}
