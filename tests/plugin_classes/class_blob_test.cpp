// The class record's blob: the bytes each item is stored as, reading them back, and blobs
// that are cut short or damaged, which must read as no record at all.
#include "classes/class_blob.hpp"

#include <gtest/gtest.h>

namespace {

class_blob_t encoded(const class_info_t &ci) {
  class_blob_t blob;
  EXPECT_TRUE(encode_class_blob(ci, &blob));
  return blob;
}

class_info_t record(ea_t vtable, uint32 reserved, qvector<ea_t> functions,
                    qvector<uval_t> parents = {}) {
  class_info_t ci;
  ci.vtable = vtable;
  ci.reserved = reserved;
  ci.functions = std::move(functions);
  ci.parents = std::move(parents);
  return ci;
}

bool decodes(const class_blob_t &blob, class_info_t *ci) {
  return decode_class_blob(blob.data(), blob.size(), ci);
}

void expect_same_record(const class_info_t &a, const class_info_t &b) {
  EXPECT_EQ(a.vtable, b.vtable);
  EXPECT_EQ(a.reserved, b.reserved);
  EXPECT_EQ(a.functions, b.functions);
  EXPECT_EQ(a.parents, b.parents);
}

}  // namespace

TEST(class_blob, bytes_of_each_item) {
  struct blob_case {
    const char *what;
    class_info_t ci;
    class_blob_t bytes;
  };
  const blob_case cases[] = {
      {"a new class: no table, 0, two empty lists",
       record(BADADDR, 0, {}),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
      {"values of one, two and four bytes",
       record(0x7F, 0x80, {0x3FFF, 0x3FFF + 0x4000}),
       {0x7F, 0x80, 0x80, 0x02, 0xBF, 0xFF, 0xC0, 0x00, 0x40, 0x00, 0x00}},
      {"the longest four-byte value and the first of five bytes",
       record(0x1FFFFFFF, 0x20000000, {}),
       {0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00}},
      // a, a + 0x40, then b below a: the last difference wraps round 2^32.
      {"functions are stored as differences",
       record(0x403100, 0, {0x401000, 0x401040, 0x400F00}),
       {0xC0, 0x40, 0x31, 0x00, 0x00, 0x03, 0xC0, 0x40, 0x10, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0xFE,
        0xC0, 0x00}},
      {"parents are delta-encoded the same way",
       record(BADADDR, 7, {}, {0x10, 0x08}),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x02, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8}},
  };
  for (const blob_case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encoded(c.ci), c.bytes);
    class_info_t back;
    ASSERT_TRUE(decodes(c.bytes, &back));
    expect_same_record(back, c.ci);
  }
}

TEST(class_blob, counts_take_the_sixteen_bit_forms) {
  // 0x80 entries: a two-byte count; 0x4000: the 0xFF form.
  for (size_t n : {size_t(0x80), size_t(0x4000)}) {
    class_info_t ci = record(BADADDR, 0, qvector<ea_t>(n, 0));
    class_blob_t blob = encoded(ci);
    const uchar *count = blob.data() + 6;
    if (n == 0x80) {
      EXPECT_EQ(count[0], 0x80);
      EXPECT_EQ(count[1], 0x80);
    } else {
      EXPECT_EQ(count[0], 0xFF);
      EXPECT_EQ(count[1], 0x40);
      EXPECT_EQ(count[2], 0x00);
    }
    class_info_t back;
    ASSERT_TRUE(decodes(blob, &back));
    EXPECT_EQ(back.functions.size(), n);
  }
}

TEST(class_blob, longest_lists_that_can_be_stored) {
  qvector<ea_t> full(max_class_list_entries);
  for (size_t i = 0; i < full.size(); ++i) full[i] = ea_t(0x401000 + 16 * i);
  class_info_t ci = record(0x403000, 0, full, qvector<uval_t>(max_class_list_entries, 1));
  class_blob_t blob = encoded(ci);
  class_info_t back;
  ASSERT_TRUE(decodes(blob, &back));
  expect_same_record(back, ci);

  // One entry more cannot be counted in 16 bits: nothing is written rather than a count that
  // disagrees with the entries after it.
  for (bool in_parents : {false, true}) {
    class_info_t over = ci;
    (in_parents ? over.parents : over.functions).push_back(0x402000);
    class_blob_t untouched = {0x01};
    EXPECT_FALSE(encode_class_blob(over, &untouched));
    EXPECT_EQ(untouched, class_blob_t{0x01});
  }
}

TEST(class_blob, damaged_blobs_read_as_no_record) {
  const class_blob_t good = encoded(record(0x403100, 5, {0x401000, 0x401040}, {0x20000000}));
  class_info_t out = record(0x1234, 9, {0x1}, {0x2});
  // Cut at every length short of the whole blob.
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(decode_class_blob(good.data(), n, &out));
  }
  struct damage_case {
    const char *what;
    class_blob_t bytes;
  };
  const damage_case cases[] = {
      {"a byte after the parents",
       [&] {
         class_blob_t b = good;
         b.push_back(0x00);
         return b;
       }()},
      {"a count larger than what follows", {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x00}},
      {"a value in a longer form than needed", {0x80, 0x05, 0x00, 0x00, 0x00}},
      {"a 32-bit value cut inside", {0xC0, 0x40}},
      {"a count in a form no 16-bit value has", {0x00, 0x00, 0xC0, 0x00, 0x00, 0x01, 0x00}},
      {"nothing at all", {}},
  };
  for (const damage_case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decodes(c.bytes, &out));
  }
  EXPECT_FALSE(decode_class_blob(nullptr, 4, &out));
  // A failed read leaves the record as it was.
  expect_same_record(out, record(0x1234, 9, {0x1}, {0x2}));
}
