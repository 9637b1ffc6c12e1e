// Netnodes and the variable-length encoders.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel_fixture.hpp"
#include "netnode.hpp"

using netnode_test = kernel_test;

// Exercises the node store, then the byte packing of 16 and 32-bit numbers. The node tests run on
// the kernel fixture's database: each gets a node by name, writes values under an index and a tag,
// and reads them back through lookups, walks and blob copies. The packing tests need no database;
// they pass a cursor and an end pointer to the encoders and decoders, and check the bytes, the
// cursor's final position and what happens when room or input runs out.
TEST_F(netnode_test, named_nodes_are_found_or_created_on_request) {
  EXPECT_EQ(netnode_check("$ classes", 0, false), BADNODE);
  nodeidx_t n = netnode_check("$ classes", 0, true);
  ASSERT_NE(n, BADNODE);
  EXPECT_EQ(netnode("$ classes"), n);
  EXPECT_NE(netnode_check("$ vmm functions", 0, false), BADNODE) << "the x86 module's node";
  EXPECT_EQ(netnode_check(" $arm", 0, false), BADNODE);
  netnode fresh;
  ASSERT_TRUE(fresh.create());
  EXPECT_NE(nodeidx_t(fresh), n);
  EXPECT_FALSE(isEnabled(fresh));
  EXPECT_EQ(fresh.name(nullptr, 0), -1);
}

// Index 7 is set before index 2, so the expected {2, 7} shows that the walk sorts by index rather
// than by insertion. Index 2 also gets a value under tag 'B', which must neither appear in the
// default tag's walk nor go away with its deletion.
TEST_F(netnode_test, alt_values_per_tag_in_index_order) {
  netnode n("$ test", 0, true);
  EXPECT_EQ(n.altval(5), 0u);
  ASSERT_TRUE(n.altset(7, 70));
  ASSERT_TRUE(n.altset(2, 20));
  ASSERT_TRUE(n.altset(nodeidx_t(-1), 3));
  ASSERT_TRUE(n.altset(2, 99, 'B'));
  std::vector<nodeidx_t> seen;
  // BADNODE ends the walk and has the same value as nodeidx_t(-1), so an entry at that index can
  // be read only by asking for it directly.
  for (nodeidx_t i = n.alt1st(); i != BADNODE; i = n.altnxt(i)) seen.push_back(i);
  EXPECT_EQ(seen, (std::vector<nodeidx_t>{2, 7}))
      << "index -1 is the last index, which the walk cannot tell from its end";
  EXPECT_EQ(n.altval(nodeidx_t(-1)), 3u);
  EXPECT_EQ(n.altval(2, 'B'), 99u);
  EXPECT_TRUE(n.altdel(2));
  EXPECT_FALSE(n.altdel(2));
  EXPECT_EQ(n.alt1st(), 7u);
  EXPECT_EQ(n.altval(2, 'B'), 99u) << "other tags untouched";
}

TEST_F(netnode_test, sup_values_and_blobs) {
  netnode n("$ test", 0, true);
  ASSERT_TRUE(n.supset(1, "text"));
  char buf[8];
  EXPECT_EQ(n.supstr(1, buf, sizeof(buf)), 4);
  EXPECT_STREQ(buf, "text");
  // Room for three bytes holds two characters and the terminator; a result not below the buffer
  // size tells the caller that the text was cut.
  EXPECT_EQ(n.supstr(1, buf, 3), 4) << "copy bounded, length reported";
  EXPECT_STREQ(buf, "te");
  EXPECT_EQ(n.supval(2, buf, sizeof(buf)), -1);
  std::vector<uchar> blob(3000);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = uchar(i * 7);
  ASSERT_TRUE(n.setblob(blob.data(), blob.size(), 0, 'm'));
  EXPECT_EQ(n.blobsize(0, 'm'), blob.size());
  size_t size = 0;
  // With a null buffer getblob allocates the copy, which the caller must release with qfree.
  void *copy = n.getblob(nullptr, &size, 0, 'm');
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(size, blob.size());
  EXPECT_EQ(std::memcmp(copy, blob.data(), size), 0);
  qfree(copy);
  uchar small[10];
  // The size goes in as the buffer's capacity and comes out as the blob's full length: 10 in, 3000
  // out, with 10 bytes copied. The comparison below must therefore use the buffer's size.
  size = sizeof(small);
  ASSERT_NE(n.getblob(small, &size, 0, 'm'), nullptr);
  EXPECT_EQ(size, blob.size());
  EXPECT_EQ(std::memcmp(small, blob.data(), sizeof(small)), 0);
  EXPECT_EQ(n.delblob(0, 'm'), 1);
  EXPECT_EQ(n.blobsize(0, 'm'), 0u);
}

// The values sit on both sides of each length limit. Big-endian payload bits share the lead byte:
// 0x3FFF becomes 0x80 | 0x3F, then 0xFF. From 0x4000 the forms part, as a dword takes four bytes
// under a 0xC0 lead and a word takes 0xFF and two bytes.
TEST(pack_test, writes_the_bytes_ida_writes) {
  struct {
    uint32 value;
    bool dword;
    std::vector<uchar> bytes;
  } cases[] = {
      {0, true, {0x00}},
      {0x7F, true, {0x7F}},
      {0x80, true, {0x80, 0x80}},
      {0x3FFF, true, {0xBF, 0xFF}},
      {0x4000, true, {0xC0, 0x00, 0x40, 0x00}},
      {0x123456, true, {0xC0, 0x12, 0x34, 0x56}},
      {0x1FFFFFFF, true, {0xDF, 0xFF, 0xFF, 0xFF}},
      {0x20000000, true, {0xFF, 0x20, 0x00, 0x00, 0x00}},
      {0xFF000001, true, {0xFF, 0xFF, 0x00, 0x00, 0x01}},
      {BADADDR, true, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x7F, false, {0x7F}},
      {0x80, false, {0x80, 0x80}},
      {0x3FFF, false, {0xBF, 0xFF}},
      {0x4000, false, {0xFF, 0x40, 0x00}},
      {0xFFFF, false, {0xFF, 0xFF, 0xFF}},
  };
  for (const auto &c : cases) {
    uchar buf[8] = {};
    uchar *end = c.dword ? pack_dd(buf, buf + sizeof(buf), c.value)
                         : pack_dw(buf, buf + sizeof(buf), ushort(c.value));
    EXPECT_EQ(std::vector<uchar>(buf, end), c.bytes) << std::hex << c.value;
    const uchar *p = buf;
    EXPECT_EQ(c.dword ? unpack_dd(&p, end) : unpack_dw(&p, end), c.value) << std::hex << c.value;
    EXPECT_EQ(p, end);
  }
}

TEST(pack_test, values_read_back_in_sequence) {
  const uint32 values[] = {0,          1,          0x7F,       0x80,      0x3FFF,
                           0x4000,     0x1FFFFF,   0x200000,   0xFFFFFFF, 0x10000000,
                           0x1FFFFFFF, 0x20000000, 0xFF000000, 0xFFFFFFFF};
  uchar buf[128];
  uchar *p = buf;
  for (uint32 v : values) p = pack_dd(p, buf + sizeof(buf), v);
  // Three one-byte, two two-byte, six four-byte and three five-byte encodings make 46 bytes, well
  // inside the buffer.
  EXPECT_EQ(p - buf, 1 + 1 + 1 + 2 + 2 + 4 + 4 + 4 + 4 + 4 + 4 + 5 + 5 + 5);
  const uchar *q = buf;
  for (uint32 v : values) EXPECT_EQ(unpack_dd(&q, p), v);
  EXPECT_EQ(q, p);
}

TEST(pack_test, truncated_or_foreign_input_reads_zero_and_stops_at_the_end) {
  struct {
    std::vector<uchar> bytes;
    bool dword;
  } cases[] = {
      {{}, true},
      {{0x80}, true},
      {{0xC0, 0x01, 0x02}, true},
      {{0xFF, 1, 2, 3}, true},
      {{0xE0, 1, 2, 3, 4}, true},  // a lead byte no encoder writes
      {{0xF0, 1, 2, 3, 4}, true},
      {{0x80}, false},
      {{0xFF, 0x01}, false},
      {{0xC5}, false},
  };
  for (const auto &c : cases) {
    // A heap copy of exactly the bytes, so that a read past the end is caught by the
    // sanitizers.
    uchar *copy = static_cast<uchar *>(std::malloc(c.bytes.size() + 1));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!c.bytes.empty()) std::memcpy(copy, c.bytes.data(), c.bytes.size());
    const uchar *p = copy;
    const uchar *end = copy + c.bytes.size();
    uint32 v = c.dword ? unpack_dd(&p, end) : unpack_dw(&p, end);
    EXPECT_EQ(v, 0u) << c.bytes.size();
    // Failed reads still move the cursor to the end, so a caller looping until the end terminates.
    EXPECT_EQ(p, end);
    std::free(copy);
  }
  // A value that does not fit writes nothing.
  uchar four[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  // The value needs four bytes and has three. The end pointer comes back, as it also does after an
  // exact fit, so the result alone does not reveal the failure.
  EXPECT_EQ(pack_dd(four, four + 3, 0x4000), four + 3);
  EXPECT_EQ(pack_dd(four, four + 4, BADADDR), four + 4);
  EXPECT_EQ(pack_dw(four, four + 2, 0x4000), four + 2);
  EXPECT_EQ(std::vector<uchar>(four, four + 4), std::vector<uchar>(4, 0xAA));
}
