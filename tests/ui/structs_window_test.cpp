/*
 * Checks the structures window and the places it is drawn from. A place is a structure index with
 * an offset, and next and prev step over the starts of members and gaps and the end. SetUp builds
 * the same three structures in a new database for each test; the window test opens the view, walks
 * its lines and compares them with the cursor's place and the drawn rows.
 */
#include "struct.hpp"
#include "ui/ui_state.hpp"
#include "ui/view_walk.hpp"
#include "ui/viewer_render.hpp"
#include "ui_fixture.hpp"

namespace {

class structs_window_test : public ui_test {
 protected:
  void SetUp() override {
    ui_test::SetUp();
    new_database();
    // a: members at 0 and 8 with a gap at 4; u: a union; e: empty.
    struc_t *a = get_struc(add_struc(BADADDR, "a"));
    // f0 covers 0 to 3 and f8 covers 8 to 11, which leaves a gap of 4 bytes and a size of 12,
    // shown as 0xC.
    add_struc_member(a, "f0", 0, dwrdflag(), nullptr, 4);
    add_struc_member(a, "f8", 8, dwrdflag(), nullptr, 4);
    struc_t *u = get_struc(add_struc(BADADDR, "u", true));
    add_struc_member(u, "i", 0, dwrdflag(), nullptr, 4);
    add_struc_member(u, "c", 0, byteflag(), nullptr, 1);
    add_struc(BADADDR, "e");
  }
  void TearDown() override {
    // Windows go first, while the database their places look up is still open.
    ui::close_all_windows();
    ui::collect_closed_windows();
    close_database();
    ui_test::TearDown();
  }
};

using spot = std::pair<uval_t, uval_t>;

}  // namespace

TEST_F(structs_window_test, places_are_member_and_gap_starts_then_the_end) {
  structplace_t p(0, 0);
  qvector<spot> forward = {{p.idx, p.offset}};
  while (p.next(nullptr)) forward.emplace_back(p.idx, p.offset);
  // a has four places; u has one, since both its members start at 0, and the empty e has one as
  // well.
  EXPECT_EQ(forward, (qvector<spot>{{0, 0}, {0, 4}, {0, 8}, {0, 12}, {1, 0}, {2, 0}}));
  EXPECT_TRUE(p.ending(nullptr));
  qvector<spot> backward = {{p.idx, p.offset}};
  while (p.prev(nullptr)) backward.emplace_back(p.idx, p.offset);
  EXPECT_EQ(qvector<spot>(backward.rbegin(), backward.rend()), forward);
  EXPECT_TRUE(p.beginning(nullptr));
}

TEST_F(structs_window_test, adjust_moves_inside_offsets_to_their_member_or_gap) {
  // Offset 6 lies in the gap from 4 to 7 and goes back to 4; 100 is past the end and becomes 12;
  // index 7 does not exist and falls to the last structure, at offset 0.
  struct {
    uval_t idx, off, want_idx, want_off;
  } cases[] = {{0, 2, 0, 0},    {0, 6, 0, 4}, {0, 9, 0, 8},
               {0, 100, 0, 12}, {1, 3, 1, 0}, {7, 5, 2, 0}};
  for (const auto &c : cases) {
    structplace_t p(c.idx, c.off);
    p.adjust(nullptr);
    EXPECT_EQ(spot(p.idx, p.offset), spot(c.want_idx, c.want_off)) << c.idx << ":" << c.off;
  }
}

TEST_F(structs_window_test, the_window_draws_headers_members_gaps_and_ends) {
  TForm *f = open_structs_window(get_struc_id("a"), 8);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(find_tform("Structures"), f);
  TCustomControl *cv = ui::form_viewer(f);
  qvector<qstring> text, problems;
  ui::walk_view(
      cv,
      [&](const ui::rendered_line_t &l, int) {
        text.push_back(l.text);
        return true;
      },
      &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_GE(text.size(), 6u);
  EXPECT_NE(text[0].find("a               struc ; (sizeof=0xC)"), qstring::npos);
  EXPECT_NE(text[2].find("db 4 dup(?) ; undefined"), qstring::npos);
  EXPECT_NE(text[4].find("ends"), qstring::npos);
  auto *at = static_cast<structplace_t *>(get_custom_viewer_place(cv, false, nullptr, nullptr));
  EXPECT_EQ(spot(at->idx, at->offset), spot(0, 8));
  EXPECT_EQ(at->toea(), get_struc_id("a"));
  EXPECT_EQ(ui::view_line_number(cv, cv->keyboard), 3);
  // The window opens with the member on its top row.
  ui::rendering_t r = ui::render_viewer(cv);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0].text, text[3]);
  EXPECT_EQ(ui::position_line(cv, r, false), 0);
  // budget: a place never writes more lines than it is allowed
  structplace_t u(1, 0);
  // Both members of u share this place, yet room for two lines gives exactly two, which the caller
  // frees.
  char *lines[2] = {};
  EXPECT_EQ(u.generate(nullptr, lines, 2, nullptr, nullptr, nullptr), 2);
  qfree(lines[0]);
  qfree(lines[1]);
}

TEST_F(structs_window_test, an_empty_list_draws_nothing) {
  close_database();
  new_database();
  structplace_t p(0, 0);
  char *lines[4] = {};
  EXPECT_EQ(p.generate(nullptr, lines, 4, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(p.next(nullptr));
  EXPECT_TRUE(p.ending(nullptr));
}
