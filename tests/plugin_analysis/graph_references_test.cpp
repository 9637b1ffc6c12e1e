// The graph references: one edge per pair of structures and kind, and the numbering of the
// structures that take part in one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/references_index.hpp"
#include "plugin_support/pseudocode_driver.hpp"
#include "support/plugin_fixture.hpp"

namespace {

// Checks what refresh_graphreferences leaves in the global tables once a database has been given
// structures through declare_types. A test declares its types, may turn members into offsets, runs
// the refresh, then compares the edge list, the node count and the two numbering tables.
// Expectations name structures and the helpers translate the names into current structure indexes,
// so idx, edge and make_offset work only after the declarations have been made.
class GraphReferencesTest : public plugin_database_test {
 protected:
  static uint32 idx(const char *name) { return uint32(get_struc_idx(get_struc_id(name))); }
  static graphref_t edge(const char *from, const char *to, int32 kind) {
    return {idx(from), idx(to), kind};
  }
  // Makes the member at `offset` an offset to `target` counted from `base`.
  static void make_offset(const char *struc, ea_t offset, ea_t target, tid_t base) {
    struc_t *s = get_struc(get_struc_id(struc));
    opinfo_t oi;
    oi.ri.target = target;
    // A structure id here makes the offset relative to that structure, while 0 leaves a plain
    // offset with no structure behind it.
    oi.ri.base = base;
    // A failing ASSERT returns from this helper alone, so callers must check HasFatalFailure
    // before they rely on the member.
    ASSERT_TRUE(set_member_type(s, offset, dwrdflag() | FF_0OFF, &oi, 4));
  }
};

TEST_F(GraphReferencesTest, EmbeddingPointersAndBasedOffsetsAreEdgesOfTheirKinds) {
  declare_types("struct B { int b; };"
                "struct Both { B embedded; B *pointer; };"
                "struct Twice { B one; B two; };"
                "struct Offsets { int based; int plain; };"
                "struct Alone { int a; };");
  ASSERT_FALSE(HasFatalFailure());
  make_offset("Offsets", 0, 0x401000, get_struc_id("Twice"));
  make_offset("Offsets", 4, 0x401000, 0);  // an offset, but from no structure
  ASSERT_FALSE(HasFatalFailure());
  output_capture out;
  // Both names B through its embedded member and its pointer, and Twice embeds B in two members,
  // yet one edge per pair and kind is expected. Comparing whole vectors also pins the order of the
  // edges.
  ASSERT_TRUE(refresh_graphreferences());
  // The embedded member's type names B too.
  EXPECT_EQ(graphreferences, (std::vector<graphref_t>{
                                 edge("Both", "B", graphref_substructure),
                                 edge("Both", "B", graphref_type_reference),
                                 edge("Twice", "B", graphref_substructure),
                                 edge("Twice", "B", graphref_type_reference),
                                 edge("Offsets", "Twice", graphref_struct_offset),
                             }));
  // rfind with position 0 matches at the start of the text or not at all, which leaves the elapsed
  // time after the prefix unchecked.
  EXPECT_EQ(out.text().rfind("5 graphreferences refreshed in ", 0), 0u) << out.text();
}

TEST_F(GraphReferencesTest, NodesNumberTheRelatedStructuresInIndexOrder) {
  declare_types("struct Alone { int a; };"
                "struct B { int b; };"
                "struct Lonely { int l; };"
                "struct Outer { B b; };");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(refresh_graphreferences());
  // Outer embedding B is the one relation among four structures, so two of them get nodes.
  ASSERT_EQ(graph_node_count, 2);
  // Four structures give a table of eight entries.
  ASSERT_EQ(graph_node_of_struc.size(), 2 * get_struc_qty()) << "room for imports";
  EXPECT_EQ(graph_node_of_struc[idx("Alone")], -1);
  EXPECT_EQ(graph_node_of_struc[idx("B")], 0);
  EXPECT_EQ(graph_node_of_struc[idx("Lonely")], -1);
  EXPECT_EQ(graph_node_of_struc[idx("Outer")], 1);
  // The inverse table has the same length, and its first entry past the two nodes in use holds -1.
  ASSERT_EQ(struc_of_graph_node.size(), graph_node_of_struc.size());
  EXPECT_EQ(struc_of_graph_node[0], int32(idx("B")));
  EXPECT_EQ(struc_of_graph_node[1], int32(idx("Outer")));
  EXPECT_EQ(struc_of_graph_node[2], -1);
}

TEST_F(GraphReferencesTest, NoRelationsNoNodesAndTheBackreferencesAreLeftAlone) {
  declare_types("struct A { int a; }; struct B { char b; };");
  ASSERT_FALSE(HasFatalFailure());
  // Set before the refresh, so that the last check can tell whether the refresh touched the mark.
  mark_references_stale();
  output_capture out;
  ASSERT_TRUE(refresh_graphreferences());
  EXPECT_EQ(graph_node_count, 0);
  EXPECT_TRUE(graphreferences.empty());
  EXPECT_EQ(out.text().rfind("0 graphreferences refreshed in ", 0), 0u) << out.text();
  EXPECT_TRUE(references_are_stale()) << "only the backreferences rebuild clears the mark";
}

TEST_F(GraphReferencesTest, NoStructuresLeaveTheTablesEmpty) {
  // Without structures the refresh reports false, unlike the case of structures without relations,
  // where it succeeds with zero edges.
  EXPECT_FALSE(refresh_graphreferences());
  EXPECT_TRUE(graphreferences.empty());
  EXPECT_TRUE(graph_node_of_struc.empty());
  EXPECT_EQ(graph_node_count, 0);
}

}  // namespace
