// Groups of the mutable graph: which node sets can be grouped, what a group node stands for,
// and what deleting nodes does to groups. (The callback's say is in the host_graph_groups
// session.)
#include "graph.hpp"
#include "ui_fixture.hpp"

using graph_groups_test = ui_test;

TEST_F(graph_groups_test, groups_take_distinct_ungrouped_existing_nodes) {
  mutable_graph_t g;
  g.resize(4);
  ASSERT_TRUE(g.del_node(3));
  struct {
    qvector<int> nodes;
    bool made;
  } cases[] = {
      {{}, false},  {{3}, false},                                      // empty; a deleted node
      {{7}, false}, {{0, 0}, false}, {{0, 1}, true}, {{1, 2}, false},  // 1 is in a group already
      {{2}, true},
  };
  for (const auto &c : cases) {
    int group = g.create_group(c.nodes);
    EXPECT_EQ(group >= 0, c.made) << c.nodes.size();
    if (group < 0) continue;
    EXPECT_TRUE(g.is_collapsed_node(group));
    EXPECT_EQ(g.get_group_members(group), c.nodes);
    for (int n : c.nodes) EXPECT_EQ(g.get_node_group(n), group);
  }
  EXPECT_EQ(g.get_node_group(0), 4);
  EXPECT_EQ(g.get_node_group(2), 5);
}

TEST_F(graph_groups_test, groups_fold_unfold_and_go_with_their_last_node) {
  mutable_graph_t g;
  g.resize(3);
  ASSERT_TRUE(g.add_edge(0, 1, nullptr));
  int group = g.create_group({0, 1});
  ASSERT_EQ(group, 3);
  EXPECT_TRUE(g.change_group_visibility(group, true));
  EXPECT_TRUE(g.is_group_node(group));
  EXPECT_FALSE(g.is_collapsed_node(group));
  EXPECT_FALSE(g.change_group_visibility(2, false));  // no group
  ASSERT_TRUE(g.del_node(0));
  EXPECT_TRUE(g.exists(group));
  ASSERT_TRUE(g.del_node(1));
  EXPECT_FALSE(g.exists(group));  // empty groups do not stay

  int again = g.create_group({2});
  ASSERT_GE(again, 0);
  ASSERT_TRUE(g.delete_group(again));
  EXPECT_TRUE(g.exists(2));
  EXPECT_EQ(g.get_node_group(2), -1);
  EXPECT_FALSE(g.delete_group(2));

  int last = g.create_group({2});
  g.resize(0);
  g.resize(3);
  EXPECT_FALSE(g.is_group_node(last));
  for (int n = 0; n < 3; ++n) EXPECT_EQ(g.get_node_group(n), -1);
}
