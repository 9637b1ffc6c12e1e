// The structures graph's callback on a graph of the host: which boxes and arrows a refresh
// draws for the visible kinds, and the texts and hints of the boxes.
#include <gtest/gtest.h>

#include <string>

#include "analysis/references_index.hpp"
#include "analysis/structures_graph.hpp"
#include "plugin_support/pseudocode_driver.hpp"
#include "support/plugin_fixture.hpp"

namespace {

int notify(int code, ...) {
  va_list va;
  va_start(va, code);
  int r = structures_graph_callback(nullptr, code, va);
  va_end(va);
  return r;
}

class StructuresGraphTest : public plugin_database_test {
 protected:
  void SetUp() override {
    plugin_database_test::SetUp();
    // B embedded by Both (substructure and type reference), pointed to by Ref, and Alone with
    // no relation at all.
    declare_types("struct B { int b; };"
                  "struct Alone { int a; };"
                  "struct Both { B embedded; };"
                  "struct Ref { B *pointer; };");
    ASSERT_FALSE(HasFatalFailure());
    output_capture quiet;
    ASSERT_TRUE(refresh_graphreferences());
    graph = create_mutable_graph(BADNODE);
  }
  void TearDown() override {
    delete_mutable_graph(graph);
    visible_bits = 7;
    plugin_database_test::TearDown();
  }

  // The arrows of a refresh with these kinds visible, as "from->to" of structure names.
  std::string arrows_with(int32 bits) {
    visible_bits = bits;
    output_capture quiet;
    EXPECT_EQ(notify(grcode_user_refresh, graph), 1);
    EXPECT_EQ(notify(grcode_user_gentext, graph), 1);
    std::string s;
    for (const edge_t &e : graph->edges()) s += text(e.src) + "->" + text(e.dst) + " ";
    return s;
  }
  std::string text(int node) {
    const char *t = nullptr;
    notify(grcode_user_text, graph, node, &t, static_cast<bgcolor_t *>(nullptr));
    return t != nullptr ? t : "<none>";
  }
  std::string hint(int node, int src, int dst) {
    char *h = nullptr;
    EXPECT_EQ(notify(grcode_user_hint, graph, node, src, dst, &h), 1);
    std::string s = h != nullptr ? h : "<none>";
    qfree(h);
    return s;
  }

  mutable_graph_t *graph = nullptr;
};

// One arrow per related pair, drawn when any of its kinds is visible: hiding the type
// references must not take away the arrow an embedding stands for.
TEST_F(StructuresGraphTest, AnArrowPerPairWhileOneOfItsKindsIsVisible) {
  EXPECT_EQ(arrows_with(7), "Both->B Ref->B ");
  EXPECT_EQ(arrows_with(graphref_substructure), "Both->B ");
  EXPECT_EQ(arrows_with(graphref_type_reference), "Both->B Ref->B ");
  EXPECT_EQ(arrows_with(graphref_struct_offset), "");
  EXPECT_EQ(graph->node_qty(), 0) << "boxes without arrows go";
  EXPECT_EQ(arrows_with(7), "Both->B Ref->B ") << "and come back";
  EXPECT_EQ(graph->node_qty(), 3) << "Alone has no relation and never shows";
}

TEST_F(StructuresGraphTest, BoxesShowTheirStructuresAndArrowsBothEnds) {
  arrows_with(7);
  int b = graph_node_of_struc[get_struc_idx(get_struc_id("B"))];
  int both = graph_node_of_struc[get_struc_idx(get_struc_id("Both"))];
  EXPECT_EQ(hint(b, -1, -1), "B");
  EXPECT_EQ(hint(-1, both, b), "Both  -> B");
  EXPECT_EQ(text(99), "?") << "a node the graph does not have";
  EXPECT_EQ(struc_of_node(99), BADADDR);
}

}  // namespace
