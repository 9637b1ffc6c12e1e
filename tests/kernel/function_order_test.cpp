// Functions are numbered in address order whatever order they were added or removed in, and
// each function's tails stay its own when other functions come and go.
#include <algorithm>
#include <vector>

#include "funcs.hpp"
#include "kernel_fixture.hpp"

using function_order_test = kernel_test;

namespace {

// Lists the starts by function number, 0 to quantity - 1, without sorting, so a comparison with an
// ascending list tests the numbering itself.
std::vector<ea_t> numbered_starts() {
  std::vector<ea_t> starts;
  for (size_t n = 0; n < get_func_qty(); ++n) starts.push_back(getn_func(n)->startEA);
  return starts;
}

// Slots are 0x20 apart and the functions 0x10 long, so neighbours never touch; slot 3 is 0x401060.
ea_t nth_start(int k) { return TEXT_START + ea_t(k) * 0x20; }

}  // namespace

// The starts grow as 3; 3 5; 0 3 5; 0 3 4 5; 0 1 3 4 5; 0 1 3 4 5 7, so existing functions are
// renumbered on the way.
TEST_F(function_order_test, numbering_follows_addresses_not_the_order_of_adding) {
  // Above the last, below the first, between two: each kind of insertion the numbering sees.
  for (int k : {3, 5, 0, 4, 1, 7}) ASSERT_TRUE(add_func(nth_start(k), nth_start(k) + 0x10)) << k;
  std::vector<ea_t> expected = {nth_start(0), nth_start(1), nth_start(3),
                                nth_start(4), nth_start(5), nth_start(7)};
  EXPECT_EQ(numbered_starts(), expected);
  // An address inside the function, not just its start, must give the number.
  for (size_t n = 0; n < expected.size(); ++n) EXPECT_EQ(get_func_num(expected[n] + 4), int(n));
  EXPECT_EQ(getn_func(expected.size()), nullptr);
  // Slot 2 is empty, so the function after slot 1 is the one in slot 3.
  EXPECT_EQ(get_next_func(nth_start(1)), get_func(nth_start(3)));
  EXPECT_EQ(get_next_func(nth_start(7)), nullptr);

  ASSERT_TRUE(del_func(nth_start(4)));  // in the middle
  ASSERT_TRUE(del_func(nth_start(7)));  // the last
  ASSERT_TRUE(add_func(nth_start(9), nth_start(9) + 0x10));
  EXPECT_EQ(numbered_starts(), (std::vector<ea_t>{nth_start(0), nth_start(1), nth_start(3),
                                                  nth_start(5), nth_start(9)}));
  // Slots 0, 1, 3, 5 and 9 remain, which makes slot 9 number 4; an address whose function was
  // deleted gives -1.
  EXPECT_EQ(get_func_num(nth_start(9)), 4);
  EXPECT_EQ(get_func_num(nth_start(4)), -1);
}

// Adding slot 2 after slot 4 moves slot 4 from number 0 to 1, and deleting it moves slot 4 back.
// Tails tied to a number instead of a function would change owner here. The tails at 6, 8 and 9
// also alternate between the two owners.
TEST_F(function_order_test, tails_stay_with_their_owner) {
  ASSERT_TRUE(add_func(nth_start(4), nth_start(4) + 0x10));
  ASSERT_TRUE(add_func(nth_start(2), nth_start(2) + 0x10));
  ASSERT_TRUE(append_func_tail(get_func(nth_start(4)), nth_start(9), nth_start(9) + 8));
  ASSERT_TRUE(append_func_tail(get_func(nth_start(2)), nth_start(8), nth_start(8) + 8));
  ASSERT_TRUE(append_func_tail(get_func(nth_start(4)), nth_start(6), nth_start(6) + 8));
  auto tails_of = [](ea_t owner) {
    std::vector<ea_t> starts;
    func_tail_iterator_t it(get_func(owner));
    // The walk yields only the tails, not the function's main part, and first() is false when
    // there are none.
    for (bool more = it.first(); more; more = it.next()) starts.push_back(it.chunk().startEA);
    return starts;
  };
  // Slot 9 was appended before slot 6, yet the tails come back in address order.
  EXPECT_EQ(tails_of(nth_start(4)), (std::vector<ea_t>{nth_start(6), nth_start(9)}));
  EXPECT_EQ(tails_of(nth_start(2)), (std::vector<ea_t>{nth_start(8)}));
  ASSERT_TRUE(del_func(nth_start(2)));
  EXPECT_EQ(get_func(nth_start(8)), nullptr);
  EXPECT_EQ(get_func(nth_start(9) + 4)->startEA, nth_start(4));
  EXPECT_EQ(tails_of(nth_start(4)), (std::vector<ea_t>{nth_start(6), nth_start(9)}));
}
