/*
 * Runs the list choosers on a small made-up list and checks the transcript and the returned row.
 * The chooser gets the row count from sizer and the texts from getl or getl2, which log each
 * requested row in the list passed as obj. Rows count from 1, so 0 can mean that nothing was
 * chosen.
 */
#include "ui_fixture.hpp"

namespace {

struct list_t {
  uint32 rows;
  qvector<uint32> asked;
};

uint32 idaapi sizer(void *obj) { return static_cast<list_t *>(obj)->rows; }

void idaapi getl2(void *obj, uint32 n, char *const *cells) {
  static_cast<list_t *>(obj)->asked.push_back(n);
  if (n == 0) {
    qstrncpy(cells[0], "Address", MAXSTR);
    qstrncpy(cells[1], "Function name", MAXSTR);
    return;
  }
  qsnprintf(cells[0], MAXSTR, "%08a", ea_t(0x1000 * n));
  qsnprintf(cells[1], MAXSTR, "f%u", n);
}

char *idaapi getl(void *obj, uint32 n, char *buf) {
  static_cast<list_t *>(obj)->asked.push_back(n);
  qsnprintf(buf, MAXSTR, n == 0 ? "type" : "s%u", n);
  return buf;
}

// The low part is the column width, the flag its format: 8 | CHCOL_HEX is shown as (8, hex).
const int widths[] = {8 | CHCOL_HEX, 32};

}  // namespace

using choosers_test = ui_test;

TEST_F(choosers_test, rows_are_one_based_and_row_zero_gives_the_headers) {
  list_t list{3, {}};
  answer("pick 3");
  EXPECT_EQ(choose2(0, -1, -1, -1, -1, &list, 2, widths, sizer, getl2, "Functions"), 3u);
  ASSERT_FALSE(list.asked.empty());
  EXPECT_EQ(list.asked.front(), 0u);
  EXPECT_NE(transcript.find("columns: Address (8, hex) | Function name (32)"), qstring::npos);
  EXPECT_NE(transcript.find("3 | 00003000 | f3"), qstring::npos);
  EXPECT_NE(transcript.find("-> pick 3"), qstring::npos);
}

TEST_F(choosers_test, cancel_and_missing_answers_give_zero) {
  list_t list{2, {}};
  // Nothing is queued for this call, and the second one takes a cancel; neither counts as a script
  // error.
  EXPECT_EQ(choose(0, -1, -1, -1, -1, &list, 40, sizer, getl, "Types"), 0u);
  answer("cancel");
  EXPECT_EQ(choose(0, -1, -1, -1, -1, &list, 40, sizer, getl, "Types"), 0u);
  EXPECT_TRUE(ui::pending_session_error().empty());
}

TEST_F(choosers_test, a_pick_beyond_the_rows_is_a_script_mistake) {
  list_t list{2, {}};
  answer("pick 3");
  EXPECT_EQ(choose(0, -1, -1, -1, -1, &list, 40, sizer, getl, "Types"), 0u);
  EXPECT_NE(ui::pending_session_error().find("not a row"), qstring::npos);
}

TEST_F(choosers_test, an_empty_chooser_still_shows_its_headers) {
  list_t list{0, {}};
  EXPECT_EQ(choose(0, -1, -1, -1, -1, &list, 40, sizer, getl, "Empty"), 0u);
  // Row 0 is the header, so it is fetched once even though sizer returns 0.
  EXPECT_EQ(list.asked, qvector<uint32>{0});
  EXPECT_NE(transcript.find("? choose \"Empty\" 0 rows"), qstring::npos);
  EXPECT_NE(transcript.find("# | type"), qstring::npos);
}
