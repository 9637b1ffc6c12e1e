/*
 * Checks two separate things: how text with colour tags is measured, cut and rendered, and how the
 * mutable graph numbers, layers and exports its nodes. The tag tests build their strings from raw
 * tag bytes. Each graph test makes its own graph and needs nothing from the transcript fixture.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "graph.hpp"
#include "ui/color_tags.hpp"
#include "ui_fixture.hpp"

TEST(color_tags, visible_text_lengths_and_columns_skip_tags_and_anchors) {
  // An anchor has eight digits after its tag and no closing tag; none of it is visible.
  qstring anchor = qstring(1, COLOR_ON) + char(COLOR_ADDR) + "00000001";
  qstring line = "int " + anchor + colored(COLOR_DNAME, "x") + " = " + colored(COLOR_NUMBER, "42");
  EXPECT_EQ(tag_remove(line.c_str()), "int x = 42");
  EXPECT_EQ(tag_strlen(line.c_str()), 10);
  // In the visible text int x = 42, column 4 holds the x and column 8 the 4.
  EXPECT_EQ(*tag_advance(line.c_str(), 4), 'x');
  EXPECT_EQ(*tag_advance(line.c_str(), 8), '4');
  EXPECT_EQ(*tag_advance(line.c_str(), 100), '\0');
  EXPECT_EQ(ui::render_tags(line.c_str()), "int {name:x} = {num:42}");
  char small[4];
  EXPECT_EQ(tag_remove(line.c_str(), small, sizeof(small)), 3);
  EXPECT_STREQ(small, "int");
}

TEST(color_tags, unknown_colours_and_truncated_tags_render_safely) {
  // 0x7E gets the fallback name c7E, and the lone COLOR_ON at the end adds nothing.
  qstring line = qstring(1, COLOR_ON) + char(0x7E) + "a" + COLOR_OFF + char(0x7E) + COLOR_ON;
  EXPECT_EQ(ui::render_tags(line.c_str()), "{c7E:a}");
  EXPECT_EQ(tag_strlen(line.c_str()), 1);
}

TEST(mutable_graph, deleting_a_node_keeps_the_numbers_of_the_others) {
  mutable_graph_t g;
  g.resize(4);
  EXPECT_TRUE(g.add_edge(0, 1, nullptr));
  EXPECT_TRUE(g.add_edge(1, 3, nullptr));
  EXPECT_TRUE(g.add_edge(2, 3, nullptr));
  EXPECT_FALSE(g.add_edge(0, 9, nullptr));
  // Both edges at node 1 go with it, so 3 keeps only the one from 2; size still counts the hole,
  // node_qty does not.
  EXPECT_TRUE(g.del_node(1));
  EXPECT_EQ(g.size(), 4);
  EXPECT_EQ(g.node_qty(), 3);
  EXPECT_EQ(g.nsucc(0), 0);
  EXPECT_EQ(g.npred(3), 1);
  EXPECT_EQ(g.pred(3, 0), 2);
  qvector<int> nodes(g.begin(), g.end());
  EXPECT_EQ(nodes, (qvector<int>{0, 2, 3}));
  EXPECT_FALSE(g.del_edge(0, 1));
  EXPECT_TRUE(g.del_edge(2, 3));
  EXPECT_EQ(g.succ(2, 0), -1);
  // Shrinking to 0 also forgets the deletion, so node 1 exists again after growing.
  g.resize(0);
  EXPECT_EQ(g.size(), 0);
  g.resize(2);
  EXPECT_EQ(g.node_qty(), 2);
  EXPECT_TRUE(g.edges().empty());
}

TEST(mutable_graph, layers_follow_the_longest_path_and_survive_cycles) {
  mutable_graph_t g;
  g.resize(4);
  g.add_edge(0, 1, nullptr);
  g.add_edge(1, 2, nullptr);
  g.add_edge(0, 2, nullptr);
  g.add_edge(2, 1, nullptr);  // a cycle
  qvector<int> l = g.layers();
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(l[3], 0);
  // Nodes 1 and 2 form the cycle; their layers need only stay below the node count of 4.
  EXPECT_LT(l[1], 4);
  EXPECT_LT(l[2], 4);
}

TEST(mutable_graph, gdl_lists_nodes_and_edges) {
  mutable_graph_t g;
  g.resize(3);
  g.add_edge(0, 2, nullptr);
  g.del_node(1);
  char path[] = "/tmp/test_ui_gdl_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  gen_gdl(&g, path);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  qstring gdl = text.str();
  EXPECT_EQ(gdl.find("graph: {"), 0u);
  EXPECT_NE(gdl.find("node: { title: \"0\" label: \"0\" }"), qstring::npos);
  EXPECT_EQ(gdl.find("title: \"1\""), qstring::npos);
  EXPECT_NE(gdl.find("edge: { sourcename: \"0\" targetname: \"2\" }"), qstring::npos);
}
