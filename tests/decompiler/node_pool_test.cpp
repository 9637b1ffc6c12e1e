// The node pool: every allocated node is live until freed, a freed one is not (also once its
// slab went back to the heap), and no pointer that is not the start of a node counts as one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "decompiler/node_pool.hpp"

namespace {

struct size_case {
  const char *what;
  size_t size;
};

// Sizes of the nodes (expressions, statements, argument lists), the smallest slot, an odd size
// and one too large for a slot; each many times a slab's worth.
const size_case sizes[] = {
    {"smallest", 1},   {"odd", 37},           {"expression", 184},
    {"statement", 96}, {"argument list", 88}, {"too large for a slot", 20000},
};

class NodePoolTest : public ::testing::TestWithParam<size_case> {};

TEST_P(NodePoolTest, LivenessFollowsAllocationAndRelease) {
  const size_t size = GetParam().size;
  const size_t count = size > 1000 ? 20 : 3000;
  std::vector<char *> nodes;
  for (size_t i = 0; i < count; ++i) {
    char *p = static_cast<char *>(allocate_node(size));
    std::memset(p, int(i & 0xFF), size);  // the whole slot is usable
    nodes.push_back(p);
  }
  for (char *p : nodes) EXPECT_TRUE(is_live_node(p));
  if (size > 8) EXPECT_FALSE(is_live_node(nodes[0] + 8)) << "inside a node";
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ((unsigned char)nodes[i][size - 1], (unsigned char)(i & 0xFF)) << "overlap at " << i;
  // Every other node goes: the rest stay live and keep their contents.
  for (size_t i = 0; i < count; i += 2) free_node(nodes[i]);
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(is_live_node(nodes[i]), i % 2 == 1) << i;
  for (size_t i = 1; i < count; i += 2)
    EXPECT_EQ((unsigned char)nodes[i][0], (unsigned char)(i & 0xFF)) << i;
  // New nodes are live and distinct from the ones still held.
  std::vector<char *> again;
  for (size_t i = 0; i < count / 2; ++i) {
    char *p = static_cast<char *>(allocate_node(size));
    EXPECT_TRUE(is_live_node(p));
    std::memset(p, 0xEE, size);
    again.push_back(p);
  }
  for (size_t i = 1; i < count; i += 2)
    EXPECT_EQ((unsigned char)nodes[i][0], (unsigned char)(i & 0xFF)) << "overwritten " << i;
  for (size_t i = 1; i < count; i += 2) free_node(nodes[i]);
  for (char *p : again) free_node(p);
  for (size_t i = 1; i < count; i += 2) EXPECT_FALSE(is_live_node(nodes[i])) << i;
  for (char *p : again) EXPECT_FALSE(is_live_node(p));
}

// A mark is taken once, given back once, and does not outlive its node: a node allocated in a
// freed marked node's slot starts unmarked.
TEST_P(NodePoolTest, MarksBelongToTheNodeTheyWereSetOn) {
  const size_t size = GetParam().size;
  const size_t count = size > 1000 ? 20 : 3000;
  std::vector<void *> nodes;
  for (size_t i = 0; i < count; ++i) nodes.push_back(allocate_node(size));
  for (size_t i = 0; i < count; i += 3) EXPECT_TRUE(mark_node(nodes[i])) << i;
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(mark_node(nodes[i]), i % 3 != 0) << "again " << i;
  for (size_t i = 0; i < count; i += 2) EXPECT_TRUE(unmark_node(nodes[i])) << i;
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(unmark_node(nodes[i]), i % 2 == 1) << "again " << i;
  // Every other node goes while marked; the slabs stay (their odd nodes live) and the new
  // nodes take the freed slots.
  for (size_t i = 0; i < count; ++i) mark_node(nodes[i]);
  for (size_t i = 0; i < count; i += 2) free_node(nodes[i]);
  for (size_t i = 0; i < count; i += 2) EXPECT_FALSE(mark_node(nodes[i])) << "freed " << i;
  std::vector<void *> fresh;
  for (size_t i = 0; i < count; i += 2) {
    void *p = allocate_node(size);
    EXPECT_FALSE(unmark_node(p)) << "a fresh node carries an old mark at " << i;
    fresh.push_back(p);
  }
  for (size_t i = 1; i < count; i += 2) EXPECT_TRUE(unmark_node(nodes[i])) << "kept " << i;
  for (void *p : fresh) free_node(p);
  for (size_t i = 1; i < count; i += 2) free_node(nodes[i]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NodePoolTest, ::testing::ValuesIn(sizes), [](const auto &info) {
  std::string n = info.param.what;
  for (char &c : n)
    if (!isalnum((unsigned char)c)) c = '_';
  return n;
});

TEST(NodePoolForeignTest, PointersOfOthersAreNoNodes) {
  void *held = allocate_node(184);  // a slab exists beside the pointers asked about
  int on_stack = 0;
  void *heap = std::malloc(184);
  EXPECT_FALSE(is_live_node(nullptr));
  EXPECT_FALSE(is_live_node(&on_stack));
  EXPECT_FALSE(is_live_node(heap));
  for (void *p : {(void *)nullptr, (void *)&on_stack, heap, (void *)((char *)held + 8)}) {
    EXPECT_FALSE(mark_node(p)) << p;
    EXPECT_FALSE(unmark_node(p)) << p;
  }
  free_node(nullptr);  // nothing happens
  std::free(heap);
  EXPECT_TRUE(is_live_node(held));
  free_node(held);
  EXPECT_FALSE(is_live_node(held));
}

}  // namespace

// Slots of a size that is a whole number of cache lines start on a line, so that the fields a
// walk reads at the start of a node do not straddle two; over many slabs, whatever address
// the heap gives each slab.
TEST(NodePoolLayoutTest, WholeLineSlotsStartOnALine) {
  for (size_t size : {size_t(64), size_t(128), size_t(192)}) {
    std::vector<void *> nodes;
    for (int i = 0; i < 2000; ++i) nodes.push_back(allocate_node(size));
    for (void *p : nodes) EXPECT_EQ(uintptr_t(p) % 64, 0u) << size << " at " << p;
    for (void *p : nodes) free_node(p);
  }
}
