// The numbered place walks the lines its model has at the moment it is asked.
#include <gtest/gtest.h>
#include <memory>

#include "core/numbered_place.hpp"

namespace {

struct lines_model {
  uint32 count = 3;
};

// line_count and show are not virtual: the base reaches them through its template argument, so
// their names and signatures must fit what it calls.
class line_place_t : public numbered_place_t<line_place_t> {
 public:
  using numbered_place_t::numbered_place_t;
  void idaapi print(void *, char *buf, size_t bufsize) const override {
    qsnprintf(buf, bufsize, "%u", n);
  }
  uint32 line_count(void *ud) const { return static_cast<lines_model *>(ud)->count; }
  // Fills one slot without looking at the size limit, so the caller must not ask when there is no
  // room. The line is allocated with qstrdup and is the caller's to free.
  int show(void *, char *lines[], int, int *default_lnnum, color_t *, bgcolor_t *) const {
    lines[0] = qstrdup(qformat("line %u", n).c_str());
    *default_lnnum = 0;
    return 1;
  }
};

int generated(const line_place_t &place, lines_model &model, int maxsize) {
  // Two slots, so maxsize must not exceed 2. Both start as nullptr, which qfree accepts, so
  // unfilled slots need no special case.
  char *lines[2] = {nullptr, nullptr};
  int default_lnnum = -1;
  color_t prefix = 0;
  bgcolor_t bg = DEFCOLOR;
  const int k = place.generate(&model, lines, maxsize, &default_lnnum, &prefix, &bg);
  for (char *line : lines) qfree(line);
  return k;
}

TEST(NumberedPlace, StepsStopAtBothEndsOfTheCurrentCount) {
  lines_model model;
  line_place_t place(0);
  EXPECT_TRUE(place.beginning(&model));
  EXPECT_FALSE(place.prev(&model));
  EXPECT_TRUE(place.next(&model));
  EXPECT_TRUE(place.next(&model));
  EXPECT_EQ(place.n, 2u);
  EXPECT_TRUE(place.ending(&model));
  EXPECT_FALSE(place.next(&model));
  EXPECT_EQ(place.n, 2u);
  // The model shrinks under the open view: the place is past the end until adjusted.
  model.count = 1;
  EXPECT_EQ(generated(place, model, 2), 0);
  place.adjust(&model);
  EXPECT_EQ(place.n, 0u);
  EXPECT_EQ(generated(place, model, 2), 1);
  EXPECT_EQ(generated(place, model, 0), 0);
}

TEST(NumberedPlace, EmptyModelAndLargestNumber) {
  lines_model model{0};
  line_place_t place(7);
  place.adjust(&model);
  EXPECT_EQ(place.n, 0u);
  EXPECT_TRUE(place.ending(&model));
  EXPECT_FALSE(place.next(&model));
  EXPECT_EQ(generated(place, model, 2), 0);
  // A number made from any value does not wrap back to the first line.
  model.count = 5;
  // In 32 bits 0xFFFFFFFF + 1 is 0, which is below 5, so a test of n + 1 against the count would
  // wrongly allow a step.
  place_t *made = place.makeplace(&model, 0xFFFFFFFF, 0);
  EXPECT_TRUE(made->ending(&model));
  EXPECT_FALSE(made->next(&model));
}

TEST(NumberedPlace, CopiesAndOrdersByNumber) {
  // a is number 4 with lnnum 2, b is number 9.
  line_place_t a(4, 2), b(9);
  owned_place<place_t> copy(a.clone());
  EXPECT_EQ(copy->compare(&a), 0);
  EXPECT_EQ(copy->lnnum, 2);
  EXPECT_EQ(a.compare(&b), -1);
  EXPECT_EQ(b.compare(&a), 1);
  b.copyfrom(&a);
  EXPECT_EQ(b.compare(&a), 0);
  EXPECT_EQ(b.lnnum, 2);
  EXPECT_EQ(a.touval(nullptr), 4u);
}

}  // namespace
