// The backreferences: which structures contain which by value and where, in the order the
// rebuild finds them, and when a rebuild happens at all.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/references_index.hpp"
#include "plugin_support/pseudocode_driver.hpp"
#include "support/plugin_fixture.hpp"

namespace {

class BackreferencesTest : public plugin_database_test {
 protected:
  // The index as the module would hold it with this database: rebuilt on the next refresh.
  void SetUp() override {
    plugin_database_test::SetUp();
    mark_references_stale();
  }

  static uint32 idx(const char *name) { return uint32(get_struc_idx(get_struc_id(name))); }
  static std::vector<backref_t> list_of(const char *name) {
    return backreferences_of(get_struc_idx(get_struc_id(name)));
  }
  // Refreshes and returns the report line.
  static std::string refresh() {
    output_capture out;
    EXPECT_TRUE(refresh_backreferences());
    return out.text();
  }
};

std::string again_counter(const std::string &report) {
  size_t at = report.find("again counter: ");
  return at == std::string::npos ? std::string()
                                 : report.substr(at + 15, report.find('\n', at) - at - 15);
}

TEST_F(BackreferencesTest, ContainersThroughNestingWithTheSumOfTheOffsets) {
  declare_types("struct A { int a0; int a1; };"
                "struct B { int b0; int b1; A a; };"
                "struct C { int c[4]; B b; };");
  ASSERT_FALSE(HasFatalFailure());
  std::string report = refresh();
  EXPECT_EQ(list_of("A"), (std::vector<backref_t>{{idx("B"), 8}, {idx("C"), 24}}));
  EXPECT_EQ(list_of("B"), (std::vector<backref_t>{{idx("C"), 16}}));
  EXPECT_TRUE(list_of("C").empty());
  EXPECT_EQ(again_counter(report), "2");
  EXPECT_EQ(report.find("backreferences refreshed in "), 0u) << report;
}

TEST_F(BackreferencesTest, EveryEmbeddingCountsOnceAndUnionMembersStartAtZero) {
  declare_types("struct A { int a0; int a1; };"
                "union U { int i; A a; };"
                "struct Twice { A first; int pad[4]; A second; };"
                "struct HasUnion { int h; U u; };");
  ASSERT_FALSE(HasFatalFailure());
  refresh();
  // The union's member is A at the union's start; the union itself is embedded nowhere.
  EXPECT_EQ(list_of("A"),
            (std::vector<backref_t>{{idx("U"), 0}, {idx("Twice"), 0}, {idx("Twice"), 24}}));
  EXPECT_TRUE(list_of("U").empty()) << "a member whose type is a union is not indexed";
}

TEST_F(BackreferencesTest, RebuiltOnlyWhenStaleOrTheStructuresChangeInNumber) {
  declare_types("struct A { int a0; }; struct B { A a; };");
  ASSERT_FALSE(HasFatalFailure());
  refresh();
  EXPECT_FALSE(references_are_stale());
  EXPECT_FALSE(refresh_backreferences()) << "current";
  ASSERT_NE(add_struc(BADADDR, "Later"), BADADDR);
  EXPECT_TRUE(refresh_backreferences()) << "one structure more";
  EXPECT_FALSE(refresh_backreferences());
  mark_references_stale();
  EXPECT_TRUE(refresh_backreferences()) << "marked stale";
  EXPECT_FALSE(references_are_stale());
}

TEST_F(BackreferencesTest, NoStructuresNoLists) {
  EXPECT_FALSE(refresh_backreferences());
  EXPECT_TRUE(backreferences.empty());
  EXPECT_TRUE(backreferences_of(0).empty());
}

// The rebuild as first stated: lists searched from the front for every entry, every pass
// combining every entry with the whole list of its container.
struct literal_rebuild_t {
  std::vector<std::vector<backref_t>> lists;
  int passes = 0;

  static bool holds(const std::vector<backref_t> &list, const backref_t &e) {
    for (const backref_t &x : list)
      if (x == e) return true;
    return false;
  }

  literal_rebuild_t() {
    lists.resize(get_struc_qty());
    for (uval_t p = get_first_struc_idx(); p != BADADDR; p = get_next_struc_idx(p)) {
      const struc_t *s = get_struc(get_struc_by_idx(p));
      for (size_t i = 0; i < s->memqty; ++i) {
        const struc_t *inner = get_sptr(&s->members[i]);
        if (inner == nullptr || inner->is_union()) continue;
        backref_t e{uint32(p), int32(s->is_union() ? 0 : s->members[i].soff)};
        std::vector<backref_t> &list = lists[get_struc_idx(inner->id)];
        if (!holds(list, e)) list.push_back(e);
      }
    }
    bool again;
    do {
      again = false;
      for (size_t c = 0; c < lists.size(); ++c)
        for (size_t j = 0; j < lists[c].size(); ++j) {
          backref_t e = lists[c][j];
          for (size_t k = 0; k < lists[e.parent].size(); ++k) {
            backref_t f = lists[e.parent][k];
            backref_t sum{f.parent, e.offset + f.offset};
            if (!holds(lists[c], sum)) {
              lists[c].push_back(sum);
              again = true;
            }
          }
        }
      ++passes;
    } while (again);
  }
};

// Random layouts: structures embed earlier ones, some twice, at positions of the structure
// list that do not follow the order they were made in. With unions among them, whose members
// all start at 0, the same container and offset is reached along several embeddings and must
// be listed once. Appended after the structures they embed, with few embeddings each, most
// structures are the only container of what they embed and their containers come after them,
// so that the lists are mostly built from the finished lists of their containers. The lists
// and the pass count must be those of the rebuild as first stated.
struct random_layout_case {
  unsigned seed;
  int union_share;         // one structure in this many is a union; 0: none
  int max_embeddings = 3;  // of earlier structures, by each structure
  int inserted_share = 0;  // one in this many at a random position, the others appended; 0: all
};

void PrintTo(const random_layout_case &c, std::ostream *os) {
  *os << "seed " << c.seed << ", union share " << c.union_share << ", max embeddings "
      << c.max_embeddings << ", inserted share " << c.inserted_share;
}

class BackreferencesRandomTest : public BackreferencesTest,
                                 public testing::WithParamInterface<random_layout_case> {};

TEST_P(BackreferencesRandomTest, SameListsAndPassesAsTheLiteralRebuild) {
  std::mt19937 random(GetParam().seed);
  const int union_share = GetParam().union_share;
  std::vector<tid_t> made;
  for (int n = 0; n < 80; ++n) {
    const int inserted_share = GetParam().inserted_share;
    const bool appended = inserted_share != 0 && random() % inserted_share != 0;
    uval_t at = made.empty() || appended ? BADADDR : uval_t(random() % (made.size() + 1));
    const bool is_union = union_share != 0 && n > 0 && random() % union_share == 0;
    tid_t id = add_struc(at, ("S" + std::to_string(n)).c_str(), is_union);
    ASSERT_NE(id, BADADDR);
    struc_t *s = get_struc(id);
    ea_t off = 0;
    ASSERT_EQ(add_struc_member(s, "head", off, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
    off += 4;
    int embeddings = made.empty() ? 0 : int(random() % (GetParam().max_embeddings + 1));
    for (int k = 0; k < embeddings; ++k) {
      opinfo_t oi;
      oi.tid = made[random() % made.size()];
      asize_t size = get_struc_size(oi.tid);
      std::string name = "m" + std::to_string(k);
      ASSERT_EQ(add_struc_member(s, name.c_str(), off, struflag(), &oi, size),
                STRUC_ERROR_MEMBER_OK);
      off += size;
    }
    made.push_back(id);
  }
  literal_rebuild_t expected;
  ASSERT_EQ(expected.passes, 2) << "the layouts should nest, so that the expansion adds entries";
  std::string report = refresh();
  ASSERT_EQ(backreferences.size(), expected.lists.size());
  for (size_t c = 0; c < expected.lists.size(); ++c)
    EXPECT_EQ(backreferences[c], expected.lists[c]) << "list " << c;
  EXPECT_EQ(again_counter(report), std::to_string(expected.passes));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BackreferencesRandomTest,
                         testing::Values(random_layout_case{20261222, 0}, random_layout_case{7, 0},
                                         random_layout_case{20261222, 3}, random_layout_case{11, 2},
                                         random_layout_case{20261222, 0, 1, 8},
                                         random_layout_case{5, 4, 2, 3}));

}  // namespace
