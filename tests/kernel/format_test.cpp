// The host's printf: C conversions as C writes them, and widths and precisions that would
// overflow an int or ask for more than a line could ever hold.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "pro.hpp"

namespace {

std::string padded(size_t width, const std::string &text, bool left = false) {
  std::string pad(width > text.size() ? width - text.size() : 0, ' ');
  return left ? text + pad : pad + text;
}

}  // namespace

TEST(format_test, widths_and_precisions_as_c_writes_them) {
  EXPECT_EQ(qformat("[%5s|%-5s|%.2s|%5.1s]", "ab", "ab", "abc", "xyz"),
            std::string("[   ab|ab   |ab|    x]"));
  EXPECT_EQ(qformat("[%*d|%*d|%.*s]", 4, 7, -4, 7, 1, "ab"), std::string("[   7|7   |a]"));
  EXPECT_EQ(qformat("[%.3d|%08.3f|%-6p]", 5, 1.5, 0xAB), std::string("[005|0001.500|000000AB]"));
  EXPECT_EQ(qformat("%s", static_cast<const char *>(nullptr)), std::string("(null)"));
}

// A width or precision past the field limit is taken as the limit: the host neither
// allocates what the format asks for nor overflows an int reading it.
TEST(format_test, huge_widths_and_precisions_are_capped) {
  const size_t cap = 4096;
  struct {
    const char *what;
    qstring text;
    std::string want;
  } cases[] = {
      {"string width of a billion", qformat("%999999999s", "x"), padded(cap, "x")},
      {"width overflowing an int", qformat("%99999999999999999999d", 1), padded(cap, "1")},
      {"width from an argument of INT_MIN", qformat("%*d|", INT_MIN, 1),
       padded(cap, "1", true) + "|"},
      {"precision of a number", qformat("%.99999999999u", 7u), std::string(cap - 1, '0') + "7"},
      {"string precision beyond the string", qformat("%.999999999s", "abc"), "abc"},
      {"string precision overflowing an int", qformat("%.99999999999s", "abc"), "abc"},
      {"address width", qformat("%999999a", 0x401000u), padded(cap, "401000")},
  };
  for (const auto &c : cases) EXPECT_EQ(c.text, c.want) << c.what;
}
