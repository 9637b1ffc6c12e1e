#include <algorithm>
#include <memory>
#include <utility>

#include "core/numbered_place.hpp"

#include "ui/ui_state.hpp"
#include "ui/view_walk.hpp"
#include "ui/viewer_driver.hpp"
#include "ui/viewer_render.hpp"
#include "ui_fixture.hpp"

namespace {

// Places 0..count-1, each of `lines` lines; the fault switches make it misbehave as a
// plug-in's place class might.
struct model_t {
  uint32 count = 3;
  int lines = 1;
  bool ignore_budget = false;     // claims `lines` even when fewer were allowed
  bool stuck_next = false;        // next() says true but does not move
  bool never_ends = false;        // ending() never holds and next() always moves
  bool prev_stops_early = false;  // prev() refuses to leave place 1
  bool begins_early = false;      // beginning() holds at place 1 already
  bool stuck_prev = false;        // prev() says true but does not move
  qvector<qstring> calls;         // the place operations the host called, in order
  bool record_calls = true;
};

class test_place_t : public numbered_place_t<test_place_t> {
 public:
  static int live;  // places in existence: every clone the host made is destroyed again
  explicit test_place_t(uint32 number = 0) : numbered_place_t(number) { ++live; }
  test_place_t(const test_place_t &other) : numbered_place_t(other) { ++live; }
  ~test_place_t() override { --live; }
  static void note(void *ud, const char *call) {
    auto *m = static_cast<model_t *>(ud);
    if (m->record_calls) m->calls.push_back(call);
  }
  uval_t idaapi touval(void *ud) const override {
    note(ud, "touval");
    return numbered_place_t::touval(ud);
  }
  place_t *idaapi makeplace(void *ud, uval_t x, short ln) const override {
    note(ud, "makeplace");
    return numbered_place_t::makeplace(ud, x, ln);
  }
  void idaapi adjust(void *ud) override {
    note(ud, "adjust");
    numbered_place_t::adjust(ud);
  }
  bool idaapi prev(void *ud) override {
    note(ud, "prev");
    auto *m = static_cast<model_t *>(ud);
    if (m->stuck_prev) return true;
    if (m->prev_stops_early && n == 1) return false;
    return numbered_place_t::prev(ud);
  }
  bool idaapi beginning(void *ud) const override {
    note(ud, "beginning");
    return (static_cast<model_t *>(ud)->begins_early && n == 1) || numbered_place_t::beginning(ud);
  }
  void idaapi print(void *, char *buf, size_t bufsize) const override {
    qsnprintf(buf, bufsize, "%u", n);
  }
  uint32 line_count(void *ud) const { return static_cast<model_t *>(ud)->count; }
  int show(void *ud, char *lines[], int maxsize, int *, color_t *, bgcolor_t *bg) const {
    auto *m = static_cast<model_t *>(ud);
    for (int i = 0; i < m->lines && i < maxsize; ++i)
      lines[i] = qstrdup(qformat("p%u.%d", n, i).c_str());
    *bg = 0x112233;
    return m->ignore_budget ? m->lines : std::min(m->lines, maxsize);
  }
  // The faults bypass the numbered place's own care.
  bool idaapi next(void *ud) override {
    note(ud, "next");
    auto *m = static_cast<model_t *>(ud);
    if (m->stuck_next) return true;
    if (!m->never_ends) return numbered_place_t::next(ud);
    ++n;
    return true;
  }
  bool idaapi ending(void *ud) const override {
    note(ud, "ending");
    return !static_cast<model_t *>(ud)->never_ends && numbered_place_t::ending(ud);
  }
  int idaapi generate(void *ud, char *lines[], int maxsize, int *default_lnnum,
                      color_t *prefix_color, bgcolor_t *bg) const override {
    if (static_cast<model_t *>(ud)->ignore_budget)
      return show(ud, lines, maxsize, default_lnnum, prefix_color, bg);
    return numbered_place_t::generate(ud, lines, maxsize, default_lnnum, prefix_color, bg);
  }
};

int test_place_t::live = 0;

class viewer_test : public ui_test {
 protected:
  void SetUp() override {
    ui_test::SetUp();
    HWND hwnd;
    form = create_tform("View", &hwnd);
    test_place_t first(0), last(model.count - 1);
    cv = create_custom_viewer("", form, &first, &last, &first, 0, &model);
    open_tform(form, 0);
  }
  void TearDown() override {
    ui::close_all_windows();
    ui::collect_closed_windows();
    ui_test::TearDown();
  }
  qvector<qstring> texts() {
    qvector<qstring> out;
    for (const ui::rendered_line_t &l : ui::render_viewer(cv).lines) out.push_back(l.text);
    return out;
  }
  model_t model;
  TForm *form = nullptr;
  TCustomControl *cv = nullptr;
};

}  // namespace

TEST_F(viewer_test, renders_every_line_of_every_place_up_to_the_ending_one) {
  model.lines = 2;
  EXPECT_EQ(texts(), (qvector<qstring>{"p0.0", "p0.1", "p1.0", "p1.1", "p2.0", "p2.1"}));
  model.count = 1;
  EXPECT_EQ(texts(), (qvector<qstring>{"p0.0", "p0.1"}));
}

TEST_F(viewer_test, a_place_that_writes_more_than_allowed_is_cut_and_reported) {
  model.count = 1;
  model.lines = ui::place_line_budget + 5;
  model.ignore_budget = true;
  ui::rendering_t r = ui::render_viewer(cv);
  EXPECT_EQ(r.lines.size(), size_t(ui::window_rows));
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].find("more than"), qstring::npos);
  qvector<qstring> problems;
  int lines = ui::walk_view(
      cv, [](const ui::rendered_line_t &, int) { return true; }, &problems);
  EXPECT_EQ(lines, ui::place_line_budget);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("more than"), qstring::npos);
}

// A next() that says it moved but did not is caught by comparing the places; one that moves
// on for ever only costs the rows of the window.
TEST_F(viewer_test, walks_that_do_not_advance_or_never_end_stop) {
  model.stuck_next = true;
  model.count = 5;
  ui::rendering_t stuck = ui::render_viewer(cv);
  EXPECT_EQ(stuck.lines.size(), 1u);
  ASSERT_EQ(stuck.problems.size(), 1u);
  EXPECT_NE(stuck.problems[0].find("next() did not move forward from place 0"), qstring::npos);
  EXPECT_EQ(ui::view_line_count(cv), 1);
  qstring error;
  EXPECT_FALSE(ui::move_to_line(cv, false, 1, 0, &error));
  EXPECT_EQ(error, "no line 1 (the view has 1 lines)");
  model.stuck_next = false;
  model.never_ends = true;
  model.count = 1u << 30;
  test_place_t far(1u << 29);
  ASSERT_TRUE(jumpto(cv, &far, 0, 3));
  model.calls.clear();
  ui::rendering_t endless = ui::render_viewer(cv);
  ASSERT_EQ(endless.lines.size(), size_t(ui::window_rows));
  EXPECT_TRUE(endless.problems.empty());
  EXPECT_EQ(endless.lines[0].text, qformat("p%u.0", (1u << 29) - 3));
  EXPECT_EQ(endless.lines.back().text, qformat("p%u.0", (1u << 29) + ui::window_rows - 4));
  EXPECT_EQ(std::count(model.calls.begin(), model.calls.end(), "next"), ui::window_rows - 4);
  EXPECT_EQ(std::count(model.calls.begin(), model.calls.end(), "prev"), 3);
  // A walk over the whole view, for a session's search, is bounded all the same.
  model.record_calls = false;
  test_place_t start(0);
  ASSERT_TRUE(jumpto(cv, &start, 0, 0));
  EXPECT_FALSE(ui::move_to_text(cv, false, "absent", 1, &error));
  EXPECT_EQ(error, "\"absent\" occurs 0 times in the view, not 1");
  qvector<qstring> problems;
  EXPECT_EQ(ui::walk_view(
                cv, [](const ui::rendered_line_t &, int) { return true; }, &problems),
            ui::view_walk_limit);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0],
            qformat("the walk over the view stopped after %d lines", ui::view_walk_limit));
}

TEST_F(viewer_test, positions_and_jumps_are_adjusted_places) {
  model.lines = 2;
  qstring error;
  ASSERT_TRUE(ui::move_to_line(cv, false, 3, 1, &error)) << error;
  int x = -1, y = -1;
  auto *p = static_cast<test_place_t *>(get_custom_viewer_place(cv, false, &x, &y));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->n, 1u);
  EXPECT_EQ(p->lnnum, 1);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(get_custom_viewer_place(cv, true, nullptr, nullptr), nullptr);  // no mouse yet
  EXPECT_FALSE(ui::move_to_line(cv, false, 6, 0, &error));
  test_place_t far(99);
  ASSERT_TRUE(jumpto(cv, &far, 0, 0));
  EXPECT_EQ(static_cast<test_place_t *>(get_custom_viewer_place(cv, false, &x, &y))->n, 2u);
  ASSERT_TRUE(ui::move_to_text(cv, true, "p1.1", 1, &error)) << error;
  EXPECT_EQ(static_cast<test_place_t *>(get_custom_viewer_place(cv, true, &x, &y))->n, 1u);
  EXPECT_FALSE(ui::move_to_text(cv, true, "p1.1", 2, &error));
}

// The host draws from the cursor: it adjusts the place and steps back with prev() as far as
// the cursor's row in the window asks, until beginning() holds, so a place class that gets
// either wrong shows it in the window.
TEST_F(viewer_test, drawing_steps_back_from_the_cursor_as_far_as_its_row) {
  struct {
    int row;
    qvector<qstring> want;
  } rows[] = {
      {0, {"p2.0"}},
      {1, {"p1.0", "p2.0"}},
      {2, {"p0.0", "p1.0", "p2.0"}},
      {ui::window_rows + 5, {"p0.0", "p1.0", "p2.0"}},  // no lines above the first one
  };
  for (const auto &r : rows) {
    test_place_t at(2);
    ASSERT_TRUE(jumpto(cv, &at, 0, r.row));
    EXPECT_EQ(texts(), r.want) << "row " << r.row;
  }
  test_place_t at(2);
  ASSERT_TRUE(jumpto(cv, &at, 0, 2));
  model.calls.clear();
  texts();
  EXPECT_EQ(model.calls,
            (qvector<qstring>{"adjust", "beginning", "prev", "beginning", "prev", "ending"}));
  struct {
    const char *what;
    bool model_t::*fault;
    qvector<qstring> want;
    const char *problem;
  } faults[] = {
      {"prev() that stops early", &model_t::prev_stops_early, {"p1.0", "p2.0"}, nullptr},
      {"beginning() that holds early", &model_t::begins_early, {"p1.0", "p2.0"}, nullptr},
      {"prev() that does not move", &model_t::stuck_prev, {"p2.0"}, "prev() did not move back"},
  };
  for (const auto &f : faults) {
    model.*f.fault = true;
    ui::rendering_t r = ui::render_viewer(cv);
    qvector<qstring> got;
    for (const ui::rendered_line_t &l : r.lines) got.push_back(l.text);
    EXPECT_EQ(got, f.want) << f.what;
    if (f.problem != nullptr) {
      ASSERT_EQ(r.problems.size(), 1u) << f.what;
      EXPECT_NE(r.problems[0].find(f.problem), qstring::npos) << f.what;
    } else {
      EXPECT_TRUE(r.problems.empty()) << f.what;
    }
    model.*f.fault = false;
  }
}

// The window around a cursor inside a place of many lines: the rows above come from the
// place's own lines before the cursor's first, then from the places before.
TEST_F(viewer_test, the_window_shows_the_rows_around_the_cursor_line) {
  model.count = 100;
  model.lines = 3;
  struct {
    uint32 place;
    short lnnum;
    int row;
    const char *top, *cursor_line;
  } cases[] = {
      {50, 2, 1, "p50.1", "p50.2"},  // within the place
      {50, 0, 4, "p48.2", "p50.0"},  // into the places before
      {0, 1, 9, "p0.0", "p0.1"},     // the view begins first
  };
  for (const auto &c : cases) {
    test_place_t at(c.place);
    at.lnnum = c.lnnum;
    cv->keyboard.set(&at, 0, c.row);
    ui::rendering_t r = ui::render_viewer(cv);
    ASSERT_EQ(r.lines.size(), size_t(ui::window_rows)) << c.cursor_line;
    EXPECT_EQ(r.lines[0].text, c.top) << c.cursor_line;
    int row = ui::position_line(cv, r, false);
    ASSERT_GE(row, 0) << c.cursor_line;
    EXPECT_EQ(r.lines[row].text, c.cursor_line);
  }
  // Near the end the window stops at the last line.
  test_place_t last(99);
  ASSERT_TRUE(jumpto(cv, &last, 0, 1));
  EXPECT_EQ(texts(), (qvector<qstring>{"p98.2", "p99.0", "p99.1", "p99.2"}));
}

TEST_F(viewer_test, the_scroll_bar_reads_positions_and_makes_places_there) {
  ui::scroll_bar_t bar = ui::scroll_bar(cv);
  EXPECT_EQ(bar.first, 0u);
  EXPECT_EQ(bar.last, 2u);
  EXPECT_EQ(bar.at, 0u);
  model.calls.clear();
  qstring error;
  ASSERT_TRUE(ui::scroll_to(cv, 2, &error)) << error;
  EXPECT_EQ(model.calls, (qvector<qstring>{"touval", "touval", "touval", "makeplace", "adjust"}));
  EXPECT_EQ(static_cast<test_place_t *>(get_custom_viewer_place(cv, false, nullptr, nullptr))->n,
            2u);
  EXPECT_EQ(ui::scroll_bar(cv).at, 2u);
  EXPECT_FALSE(ui::scroll_to(cv, 3, &error));
  EXPECT_EQ(error, "the scroll bar goes from 0 to 2");
  // A model that shrank since the range was set: adjust() brings the place back.
  model.count = 2;
  ASSERT_TRUE(ui::scroll_to(cv, 2, &error)) << error;
  EXPECT_EQ(static_cast<test_place_t *>(get_custom_viewer_place(cv, false, nullptr, nullptr))->n,
            1u);
}

TEST_F(viewer_test, arrows_step_through_lines_then_places_up_to_the_ends) {
  model.lines = 2;
  using spot = std::pair<uint32, short>;
  auto where = [&] {
    auto *p = static_cast<test_place_t *>(get_custom_viewer_place(cv, false, nullptr, nullptr));
    return spot(p->n, p->lnnum);
  };
  qvector<spot> down;
  while (ui::step_line(cv, true)) down.push_back(where());
  EXPECT_EQ(down, (qvector<spot>{{0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
  qvector<spot> up;
  while (ui::step_line(cv, false)) up.push_back(where());
  EXPECT_EQ(up, (qvector<spot>{{2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}));
  // The ends are asked of the place: a wrong beginning() stops the cursor early.
  ASSERT_TRUE(ui::step_line(cv, true) && ui::step_line(cv, true) && ui::step_line(cv, true));
  EXPECT_EQ(where(), spot(1, 1));
  model.calls.clear();
  model.begins_early = true;
  EXPECT_TRUE(ui::step_line(cv, false));
  EXPECT_FALSE(ui::step_line(cv, false));
  EXPECT_EQ(where(), spot(1, 0));
  EXPECT_NE(std::find(model.calls.begin(), model.calls.end(), "beginning"), model.calls.end());
}

// A view of a million lines: the window follows the cursor into the middle and down to the
// end, and a session's line numbers reach its last line.
TEST_F(viewer_test, a_view_of_a_million_lines_is_navigable_to_its_end) {
  const uint32 count = 1000000;
  strvec_t lines;
  lines.reserve(count);
  for (uint32 i = 0; i < count; ++i) lines.push_back(simpleline_t(qformat("line %u", i)));
  HWND hwnd;
  TForm *big = create_tform("Million", &hwnd);
  simpleline_place_t first(0), last(count - 1);
  cv = create_custom_viewer("", big, &first, &last, &first, 0, &lines);
  open_tform(big, 0);
  auto at = [&] {
    return static_cast<simpleline_place_t *>(get_custom_viewer_place(cv, false, nullptr, nullptr))
        ->n;
  };
  simpleline_place_t middle(count / 2);
  ASSERT_TRUE(jumpto(cv, &middle, 0, 10));
  ui::rendering_t r = ui::render_viewer(cv);
  ASSERT_EQ(r.lines.size(), size_t(ui::window_rows));
  EXPECT_EQ(r.lines[0].text, "line 499990");
  EXPECT_EQ(ui::position_line(cv, r, false), 10);
  // Down to the end: the cursor goes down the rows, then the window scrolls with it.
  simpleline_place_t near_end(count - 50);
  ASSERT_TRUE(jumpto(cv, &near_end, 0, 0));
  int steps = 0;
  while (ui::step_line(cv, true)) ++steps;
  EXPECT_EQ(steps, 49);
  EXPECT_EQ(at(), count - 1);
  EXPECT_TRUE(cv->keyboard.place->ending(cv->ud));
  r = ui::render_viewer(cv);
  ASSERT_EQ(r.lines.size(), size_t(ui::window_rows));
  EXPECT_EQ(r.lines[0].text, qformat("line %u", count - ui::window_rows));
  EXPECT_EQ(r.lines.back().text, "line 999999");
  EXPECT_EQ(ui::position_line(cv, r, false), ui::window_rows - 1);
  // The numbers a session gives lines go to the last one.
  EXPECT_EQ(ui::view_line_number(cv, cv->keyboard), int(count - 1));
  qstring error;
  ASSERT_TRUE(ui::move_to_line(cv, false, count - 2, 0, &error)) << error;
  EXPECT_EQ(at(), count - 2);
  EXPECT_EQ(ui::position_line(cv, ui::render_viewer(cv), false), ui::window_rows - 2);
  // A line the window does not show: the window scrolls to it, the cursor keeps its row.
  ASSERT_TRUE(ui::move_to_line(cv, false, count / 2, 0, &error)) << error;
  r = ui::render_viewer(cv);
  EXPECT_EQ(ui::position_line(cv, r, false), ui::window_rows - 2);
  EXPECT_EQ(r.lines[0].text, qformat("line %u", count / 2 - (ui::window_rows - 2)));
  EXPECT_FALSE(ui::move_to_line(cv, false, count, 0, &error));
  EXPECT_EQ(error, "no line 1000000 (the view has 1000000 lines)");
  // The scroll bar puts the place dragged to on the top row.
  ASSERT_TRUE(ui::scroll_to(cv, count / 4, &error)) << error;
  r = ui::render_viewer(cv);
  EXPECT_EQ(r.lines[0].text, "line 250000");
  EXPECT_EQ(r.lines.size(), size_t(ui::window_rows));
}

TEST_F(viewer_test, every_place_the_host_copies_is_destroyed_again) {
  test_place_t(0).makeplace(&model, 0, 0);  // its static place exists from now on
  HWND hwnd;
  TForm *other = create_tform("Other", &hwnd);
  int before = test_place_t::live;
  {
    test_place_t first(0), last(model.count - 1);
    cv = create_custom_viewer("", other, &first, &last, &first, 0, &model);
    open_tform(other, 0);
    qstring error;
    texts();
    ASSERT_TRUE(ui::move_to_line(cv, false, 1, 0, &error));
    ASSERT_TRUE(ui::select_lines(cv, 0, 2, &error));
    ASSERT_TRUE(ui::scroll_to(cv, 2, &error));
    ui::step_line(cv, false);
    test_place_t far(7);
    jumpto(cv, &far, 0, 0);
  }
  EXPECT_GT(test_place_t::live, before) << "the viewer holds its places";
  close_tform(other, 0);
  ui::collect_closed_windows();
  EXPECT_EQ(test_place_t::live, before);
}

TEST_F(viewer_test, selection_reads_as_two_places_and_a_cursor_move_clears_it) {
  twinpos_t b, e;
  EXPECT_FALSE(readsel2(cv, &b, &e));
  qstring error;
  ASSERT_TRUE(ui::select_lines(cv, 2, 0, &error)) << error;
  ASSERT_TRUE(readsel2(cv, &b, &e));
  EXPECT_EQ(static_cast<test_place_t *>(b.at)->n, 0u);
  EXPECT_EQ(static_cast<test_place_t *>(e.at)->n, 2u);
  ASSERT_TRUE(ui::move_to_line(cv, false, 1, 0, &error));
  EXPECT_FALSE(readsel2(cv, &b, &e));
}

namespace {
int popup_calls = 0;
bool idaapi item_cb(void *ud) { return ud != nullptr; }
void idaapi rebuild_popup(TCustomControl *v, void *) {
  ++popup_calls;
  set_custom_viewer_popup_menu(v, nullptr);
  add_custom_viewer_popup_item(v, "yes", "Y", item_cb, v);
  add_custom_viewer_popup_item(v, "no", "", item_cb, nullptr);
}
bool idaapi key_cb(TCustomControl *, int key, int shift, void *) { return key == 'J' && !shift; }
int idaapi hint_hook(void *, int code, va_list va) {
  if (code != ui_get_custom_viewer_hint) return 0;
  va_arg(va, TCustomControl *);
  auto *p = va_arg(va, test_place_t *);
  int *important = va_arg(va, int *);
  qstring *hint = va_arg(va, qstring *);
  *hint = qformat("place %u", p->n);
  *important = 1;
  return 1;
}
}  // namespace

TEST_F(viewer_test, handlers_get_keys_popups_and_hints) {
  set_custom_viewer_handlers(cv, key_cb, rebuild_popup, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
  EXPECT_TRUE(ui::press_key(cv, 'J', 0));
  EXPECT_FALSE(ui::press_key(cv, 'J', VES_SHIFT));
  popup_calls = 0;
  ui::open_popup(cv);
  qvector<popup_item_t> items = ui::open_popup(cv);
  EXPECT_EQ(popup_calls, 2);
  ASSERT_EQ(items.size(), 2u);  // rebuilt, not accumulated
  bool result = false;
  qstring error;
  ASSERT_TRUE(ui::choose_popup_item(cv, "yes", &result, &error));
  EXPECT_TRUE(result);
  ASSERT_TRUE(ui::choose_popup_item(cv, "no", &result, &error));
  EXPECT_FALSE(result);
  EXPECT_FALSE(ui::choose_popup_item(cv, "maybe", &result, &error));
  hook_to_notification_point(HT_UI, hint_hook, nullptr);
  qstring hint;
  int important = 0;
  EXPECT_TRUE(ui::hint_at(cv, 2, &hint, &important, &error));
  unhook_from_notification_point(HT_UI, hint_hook, nullptr);
  EXPECT_EQ(hint, "place 2");
  EXPECT_EQ(important, 1);
  EXPECT_FALSE(ui::hint_at(cv, 2, &hint, &important, &error));
}

TEST(simpleline_place, walks_its_lines_and_clamps) {
  strvec_t lines = {"a", "b", "c"};
  simpleline_place_t p(0);
  EXPECT_TRUE(p.beginning(&lines));
  EXPECT_FALSE(p.prev(&lines));
  EXPECT_TRUE(p.next(&lines));
  EXPECT_TRUE(p.next(&lines));
  EXPECT_TRUE(p.ending(&lines));
  EXPECT_FALSE(p.next(&lines));
  p.n = 10;
  p.adjust(&lines);
  EXPECT_EQ(p.n, 2u);
  char *out[1] = {nullptr};
  int dl = -1;
  color_t c;
  bgcolor_t bg;
  EXPECT_EQ(p.generate(&lines, out, 0, &dl, &c, &bg), 0);
  ASSERT_EQ(p.generate(&lines, out, 1, &dl, &c, &bg), 1);
  EXPECT_STREQ(out[0], "c");
  qfree(out[0]);
  place_ptr made = copy_place(p.makeplace(&lines, 1, 0));
  EXPECT_EQ(made->compare(&p), -1);
}
