// Dialog texts in the Windows code page are shown in the UTF-8 transcript as the host shows
// them: the function scan's wait box ends in an ellipsis.
#include "ui/codepage.hpp"
#include "ui/output_window.hpp"
#include "ui_fixture.hpp"

using codepage_test = ui_test;

TEST_F(codepage_test, windows_code_page_texts_become_utf8) {
  struct {
    const char *text, *shown;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"Scanning functions\x85", "Scanning functions\u2026"},
      {"caf\xE9 \x80", "caf\u00E9 \u20AC"},
      {"unassigned \x81", "unassigned \uFFFD"},
      {"already \u2026 utf-8", "already \u2026 utf-8"},
      {"cut \xE2\x80", "cut \u00E2\u20AC"},  // a broken sequence is no UTF-8
  };
  for (const auto &c : cases) EXPECT_EQ(ui::display_text(c.text), c.shown) << c.text;
}

TEST_F(codepage_test, wait_box_shows_the_ellipsis) {
  show_wait_box("Scanning functions\x85");
  EXPECT_EQ(ui::wait_box_text(), "Scanning functions\u2026");
  hide_wait_box();
  EXPECT_NE(transcript.find("# wait box: \"Scanning functions\u2026\""), qstring::npos);
}
