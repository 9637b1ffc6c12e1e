// Finding the segment of an address, however the lookups jump between segments and gaps and
// however segments added later shift the others' places in the list.
#include <vector>

#include "kernel_fixture.hpp"

using segment_lookup_test = kernel_test;

namespace {

// The start of the segment that holds ea, BADADDR for none.
ea_t segment_start(ea_t ea) {
  segment_t *s = getseg(ea);
  return s == nullptr ? BADADDR : s->startEA;
}

}  // namespace

TEST_F(segment_lookup_test, each_address_finds_its_own_segment) {
  struct {
    ea_t ea, start;
  } lookups[] = {
      {TEXT_START, TEXT_START},  {DATA_END - 1, DATA_START},   {TEXT_END - 1, TEXT_START},
      {TEXT_END, BADADDR},       {DATA_START, DATA_START},     {DATA_END, BADADDR},
      {TEXT_START - 1, BADADDR}, {TEXT_START + 5, TEXT_START}, {0, BADADDR},
      {BADADDR, BADADDR},        {DATA_START + 7, DATA_START},
  };
  // Twice over, so that every lookup also comes after one that found another segment.
  for (int round = 0; round < 2; ++round)
    for (const auto &l : lookups) EXPECT_EQ(segment_start(l.ea), l.start) << std::hex << l.ea;
}

TEST_F(segment_lookup_test, segments_added_before_and_between_are_found) {
  ASSERT_EQ(segment_start(DATA_START), DATA_START);
  // Each added segment moves the data segment one place on in the list.
  ASSERT_TRUE(add_segm(0x1000, 0x2000, "low", "DATA", SEGPERM_READ));
  EXPECT_EQ(segment_start(DATA_START + 1), DATA_START);
  ASSERT_TRUE(add_segm(TEXT_END, DATA_START, "between", "DATA", SEGPERM_READ));
  const std::vector<std::pair<ea_t, ea_t>> expected = {
      {DATA_START + 2, DATA_START}, {0x1800, 0x1000},         {TEXT_END, TEXT_END},
      {DATA_START - 1, TEXT_END},   {TEXT_START, TEXT_START}, {0x2000, BADADDR},
  };
  for (const auto &[ea, start] : expected) EXPECT_EQ(segment_start(ea), start) << std::hex << ea;
  // Bytes of each segment land in that segment.
  put_byte(DATA_START, 0x5A);
  put_byte(TEXT_END, 0xA5);
  EXPECT_EQ(get_byte(DATA_START), 0x5A);
  EXPECT_EQ(get_byte(TEXT_END), 0xA5);
  EXPECT_EQ(get_byte(DATA_START - 1), 0xFF);
}
