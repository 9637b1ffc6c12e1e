// Embedded structures: a member that embeds a structure is a whole number of it, so when the
// structure grows or shrinks the members embedding it follow, outwards to the outermost
// structure; a change they cannot follow is refused and changes nothing.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/database.hpp"
#include "kernel_fixture.hpp"
#include "struct.hpp"
#include "typeinf.hpp"

namespace {

// Point {x, y} is embedded once in Rect (its last member), twice in Pair, in the union U, and
// through Pair in Outer; Shape is embedded in Rect with a member right after it.
//   Point  x@0 y@4                       8
//   Shape  id@0                          4
//   Rect   base: Shape@0  origin: Point@4  12
//   Pair   two: Point[2]@0               16
//   Outer  pair: Pair@0                  16
//   U      p: Point | c: byte            8
//   Both   r: Rect | q: Pair             16   (reaches Point along two ways)
struct layout_t {
  tid_t point, shape, rect, pair, outer, u, both;
};

bool add_data(tid_t id, const char *name, ea_t off, asize_t size) {
  return add_struc_member(get_struc(id), name, off, size == 1 ? byteflag() : dwrdflag(), nullptr,
                          size) == STRUC_ERROR_MEMBER_OK;
}

bool embed(tid_t outer, const char *name, ea_t off, tid_t inner, asize_t count = 1) {
  opinfo_t oi;
  oi.tid = inner;
  return add_struc_member(get_struc(outer), name, off, struflag(), &oi,
                          count * get_struc_size(inner)) == STRUC_ERROR_MEMBER_OK;
}

layout_t make_layout() {
  layout_t l;
  l.point = add_struc(BADADDR, "Point");
  l.shape = add_struc(BADADDR, "Shape");
  l.rect = add_struc(BADADDR, "Rect");
  l.pair = add_struc(BADADDR, "Pair");
  l.outer = add_struc(BADADDR, "Outer");
  l.u = add_struc(BADADDR, "U", true);
  l.both = add_struc(BADADDR, "Both", true);
  EXPECT_TRUE(add_data(l.point, "x", 0, 4) && add_data(l.point, "y", 4, 4));
  EXPECT_TRUE(add_data(l.shape, "id", 0, 4));
  EXPECT_TRUE(embed(l.rect, "base", 0, l.shape) && embed(l.rect, "origin", 4, l.point));
  EXPECT_TRUE(embed(l.pair, "two", 0, l.point, 2));
  EXPECT_TRUE(embed(l.outer, "pair", 0, l.pair));
  EXPECT_TRUE(embed(l.u, "p", 0, l.point) && add_data(l.u, "c", 0, 1));
  EXPECT_TRUE(embed(l.both, "r", 0, l.rect) && embed(l.both, "q", 0, l.pair));
  return l;
}

using sizes_t = std::map<std::string, asize_t>;

sizes_t sizes_of(const layout_t &l) {
  sizes_t out;
  for (tid_t id : {l.point, l.shape, l.rect, l.pair, l.outer, l.u, l.both})
    out[get_struc_name(id)] = get_struc_size(id);
  return out;
}

using embedding_test = kernel_test;

}  // namespace

TEST_F(embedding_test, embedding_members_follow_the_size_of_what_they_embed) {
  const sizes_t before = {{"Point", 8},  {"Shape", 4}, {"Rect", 12}, {"Pair", 16},
                          {"Outer", 16}, {"U", 8},     {"Both", 16}};
  struct {
    const char *what;
    std::function<bool(const layout_t &)> change;
    bool done;
    sizes_t after;
  } cases[] = {
      {"growing a structure grows every member that embeds it, outwards",
       [](const layout_t &l) { return add_data(l.point, "z", 8, 4); },
       true,
       {{"Point", 12},
        {"Shape", 4},
        {"Rect", 16},
        {"Pair", 24},
        {"Outer", 24},
        {"U", 12},
        {"Both", 24}}},
      {"shrinking a structure shrinks them",
       [](const layout_t &l) { return del_struc_member(get_struc(l.point), 4); },
       true,
       {{"Point", 4}, {"Shape", 4}, {"Rect", 8}, {"Pair", 8}, {"Outer", 8}, {"U", 4}, {"Both", 8}}},
      {"retyping the last member to a longer one grows them",
       [](const layout_t &l) {
         return set_member_type(get_struc(l.point), 4, byteflag(), nullptr, 12);
       },
       true,
       {{"Point", 16},
        {"Shape", 4},
        {"Rect", 20},
        {"Pair", 32},
        {"Outer", 32},
        {"U", 16},
        {"Both", 32}}},
      {"a declared size grows them",
       [](const layout_t &l) { return set_struc_declared_size(get_struc(l.point), 10); },
       true,
       {{"Point", 10},
        {"Shape", 4},
        {"Rect", 14},
        {"Pair", 20},
        {"Outer", 20},
        {"U", 10},
        {"Both", 20}}},
      {"growing into the member after the embedding one is refused",
       [](const layout_t &l) { return add_data(l.shape, "extra", 4, 4); }, false, before},
      {"a destructive retype that would grow into it is refused",
       [](const layout_t &l) {
         const type_t qword[] = {BTF_INT64, 0};
         return set_member_tinfo(nullptr, get_struc(l.shape), get_member(get_struc(l.shape), 0), 0,
                                 qword, nullptr, SET_MEMTI_MAY_DESTROY);
       },
       false, before},
      {"an embedded structure cannot lose its last member",
       [](const layout_t &l) { return del_struc_member(get_struc(l.shape), 0); }, false, before},
      {"nor all of them at once",
       [](const layout_t &l) { return del_struc_members(get_struc(l.point), 0, 8); }, false,
       before},
      {"a structure cannot embed one that contains it",
       [](const layout_t &l) { return embed(l.point, "loop", 8, l.outer); }, false, before},
  };
  for (const auto &c : cases) {
    close_database();
    new_database();
    layout_t l = make_layout();
    ASSERT_EQ(sizes_of(l), before);
    EXPECT_EQ(c.change(l), c.done) << c.what;
    EXPECT_EQ(sizes_of(l), c.after) << c.what;
    // Every embedding member is a whole number of what it embeds.
    for (tid_t id : {l.rect, l.pair, l.outer, l.u, l.both}) {
      struc_t *s = get_struc(id);
      for (size_t i = 0; i < s->memqty; ++i) {
        const member_t &m = s->members[i];
        if (!isStruct(m.flag)) continue;
        asize_t inner = get_struc_size(get_sptr(&m));
        ASSERT_NE(inner, 0u) << c.what;
        EXPECT_EQ(get_member_size(&m) % inner, 0u) << c.what << ": " << get_struc_name(id);
      }
    }
  }
}

TEST_F(embedding_test, deleting_an_embedded_structure_leaves_bytes_of_its_size) {
  layout_t l = make_layout();
  ASSERT_TRUE(del_struc(get_struc(l.pair)));
  member_t *m = get_member(get_struc(l.outer), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(isStruct(m->flag));
  EXPECT_EQ(get_sptr(m), nullptr);
  EXPECT_EQ(get_member_size(m), 16u);
  // Point no longer reaches Outer: growing it leaves Outer as it is.
  ASSERT_TRUE(add_data(l.point, "z", 8, 4));
  EXPECT_EQ(get_struc_size(l.outer), 16u);
  EXPECT_EQ(get_struc_size(l.rect), 16u);
}

TEST_F(embedding_test, a_deep_nest_follows_to_the_outermost) {
  // Level k embeds level k+1; the innermost holds one dword.
  const int depth = 500;
  std::vector<tid_t> level(depth);
  for (int k = depth - 1; k >= 0; --k) {
    level[k] = add_struc(BADADDR, qformat("L%d", k).c_str());
    if (k == depth - 1)
      ASSERT_TRUE(add_data(level[k], "v", 0, 4));
    else
      ASSERT_TRUE(embed(level[k], "in", 0, level[k + 1]));
  }
  ASSERT_TRUE(add_data(level[depth - 1], "w", 4, 4));
  for (int k = 0; k < depth; ++k) EXPECT_EQ(get_struc_size(level[k]), 8u) << k;
  EXPECT_FALSE(embed(level[depth - 1], "loop", 8, level[0])) << "would contain itself";
}
