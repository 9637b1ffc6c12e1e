// Colour tags as a terminal shows them.
#include <gtest/gtest.h>

#include "ui/terminal_colors.hpp"

namespace {

// The closing pair repeats the colour, and the text may itself be tagged, which gives nesting.
qstring tagged(color_t c, const qstring &text) {
  return qstring(1, COLOR_ON) + char(c) + text + COLOR_OFF + char(c);
}

// Each colour sequence starts with 0, a reset, so the bold of an outer colour does not leak into
// an inner one. Closing the inner tag therefore sends the whole outer sequence again, 0;1;31 in
// the error case. The anchor's eight digits vanish with its tag, and the raw escape byte 0x1B is
// shown as a question mark.
TEST(TerminalColors, TagsBecomeTerminalColoursAndAnchorsVanish) {
  struct {
    const char *what;
    qstring line;
    qstring shown;
  } cases[] = {
      {"untagged text stays as it is", "return a1;", "return a1;"},
      {"a number is green", "x = " + tagged(COLOR_NUMBER, "1") + ";", "x = \x1B[0;32m1\x1B[0m;"},
      {"a keyword is blue, default text the terminal's own",
       tagged(COLOR_KEYWORD, "return") + " " + tagged(COLOR_DEFAULT, "a1"),
       "\x1B[0;34mreturn\x1B[0m a1"},
      {"closing an inner tag gives back the outer colour",
       tagged(COLOR_ERROR, "bad " + tagged(COLOR_NUMBER, "7") + " here"),
       "\x1B[0;1;31mbad \x1B[0;32m7\x1B[0;1;31m here\x1B[0m"},
      {"a line that ends inside a tag still ends in the terminal's colours",
       qstring(1, COLOR_ON) + char(COLOR_STRING) + "\"open", "\x1B[0;32m\"open\x1B[0m"},
      {"an item anchor is invisible", qstring(1, COLOR_ON) + char(COLOR_ADDR) + "0000002A" + "v1",
       "v1"},
      {"an escaped tag character shows", qstring(1, COLOR_ESC) + COLOR_ON + "x", "?x"},
      {"control characters of the text cannot steer the terminal", "a\x1B[2Jb", "a?[2Jb"},
  };
  for (const auto &c : cases) EXPECT_EQ(ui::terminal_colored(c.line.c_str()), c.shown) << c.what;
}

}  // namespace
