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

// A 32-bit value is read little-endian whether its bytes lie in one segment, run on into the
// next one, or run out of the segments; a byte without a value reads as 0xFF (the code
// segment's bytes have none, the data segment's are zeros).
TEST_F(segment_lookup_test, long_values_read_across_segment_ends) {
  ASSERT_TRUE(add_segm(TEXT_END, TEXT_END + 0x10, "next", "DATA", SEGPERM_READ));
  ASSERT_TRUE(add_segm(0xFFFFFF00, 0xFFFFFFFF, "top", "DATA", SEGPERM_READ));
  const uchar text_tail[] = {0x11, 0x22, 0x33};
  put_many_bytes(TEXT_END - 3, text_tail, sizeof(text_tail));
  put_byte(TEXT_END, 0x44);
  const uchar inside[] = {0x78, 0x56, 0x34, 0x12};
  put_many_bytes(TEXT_START + 0x10, inside, sizeof(inside));
  put_byte(DATA_START + 1, 0xAB);
  const uchar data_tail[] = {0xCD, 0xEF};
  put_many_bytes(DATA_END - 2, data_tail, sizeof(data_tail));
  put_byte(0xFFFFFFFD, 0x01);
  put_byte(0xFFFFFFFE, 0x02);
  struct {
    ea_t ea;
    uint32 value;
  } reads[] = {
      {TEXT_START + 0x10, 0x12345678u},  // all in one segment
      {TEXT_START + 0x0E, 0x5678FFFFu},  // two bytes without a value first
      {TEXT_END - 3, 0x44332211u},       // the last byte from the next segment
      {TEXT_END - 4, 0x332211FFu},       // ends on the segment's last byte
      {DATA_START + 1, 0x000000ABu},     // after it zeros
      {DATA_END - 2, 0xFFFFEFCDu},       // runs out of the segments
      {DATA_END, 0xFFFFFFFFu},           // outside the segments
      {DATA_START - 2, 0xAB00FFFFu},     // the first two bytes outside
      {0xFFFFFFFD, 0xFFFF0201u},         // runs off the end of the address space
  };
  for (const auto &r : reads) EXPECT_EQ(get_long(r.ea), r.value) << std::hex << r.ea;
  // Read as a run of bytes, the same four bytes, and whether each of them has a value.
  for (const auto &r : reads) {
    uchar bytes[4];
    bool all = true;
    for (ea_t k = 0; k < 4; ++k) all = all && hasValue(get_flags_ex(r.ea + k, 0));
    EXPECT_EQ(get_many_bytes(r.ea, bytes, sizeof(bytes)), all) << std::hex << r.ea;
    const uint32 value =
        uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
    EXPECT_EQ(value, r.value) << std::hex << r.ea;
  }
}
