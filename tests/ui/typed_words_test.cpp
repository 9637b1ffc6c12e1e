// The one grammar of typed words: how a line splits, which strings are refused, and that every
// string the transcript quotes reads back as itself.
#include <gtest/gtest.h>

#include "ui/scripted_user.hpp"
#include "ui/transcript.hpp"
#include "ui/typed_words.hpp"

namespace {

// Splits a line that must be well formed and returns its words. A caller that wants the message
// passes error; otherwise it goes to a local string.
qvector<ui::typed_word_t> split(const char *line, bool comments, qstring *error = nullptr) {
  qvector<ui::typed_word_t> words;
  const char *end = nullptr;
  qstring ignored;
  EXPECT_TRUE(ui::split_typed_words(line, comments, &words, &end, error ? error : &ignored))
      << line;
  return words;
}

TEST(TypedWords, ALineSplitsIntoBareWordsAndStrings) {
  qvector<ui::typed_word_t> w = split("  cursor \"a b\"\t2 x#y # note", true);
  // Blanks and the tab separate alike, the quotes are gone from a b, and the note is dropped,
  // which leaves four words.
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].text, "cursor");
  EXPECT_FALSE(w[0].quoted);
  EXPECT_EQ(w[1].text, "a b");
  EXPECT_TRUE(w[1].quoted);
  EXPECT_EQ(w[2].text, "2");
  EXPECT_EQ(w[3].text, "x#y") << "'#' starts a comment only where a word would";
  // Inside quotes # is plain text, so only the second one starts a comment.
  EXPECT_EQ(split("answer \"#1\" # two", true).size(), 2u);
  EXPECT_EQ(split("a # b", false).size(), 3u) << "without comments '#' is a word";
  EXPECT_TRUE(split("", true).empty());
  EXPECT_TRUE(split("   # only a comment", true).empty());
}

TEST(TypedWords, MalformedStringsAreRefused) {
  struct {
    const char *line;
    const char *error;
  } cases[] = {
      {"answer \"open", "unterminated string"},
      {"answer \"two\nlines\"", "unterminated string"},
      {"answer \"\\q\"", "unknown escape in string"},
      {"answer \"\\x4\"", "\\x in a string takes two hexadecimal digits"},
      {"answer \"\\xG0\"", "\\x in a string takes two hexadecimal digits"},
      {"answer \"a\\x00b\"", "a string cannot hold a NUL byte"},
  };
  // The backslashes are doubled in the table, so the splitter sees \q and \x4 as typed; a line end
  // inside quotes counts as a missing close.
  for (const auto &c : cases) {
    qvector<ui::typed_word_t> words;
    const char *end = nullptr;
    qstring error;
    EXPECT_FALSE(ui::split_typed_words(c.line, true, &words, &end, &error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

TEST(TypedWords, EveryQuotedStringReadsBackAsItself) {
  qstring all;
  // Starts at 1 because a string cannot hold a NUL; the rest covers quotes, backslashes, control
  // characters and bytes above 127.
  for (int c = 1; c < 256; ++c) all += char(c);
  qstring line = "answer " + ui::quoted(all);
  qvector<ui::typed_word_t> w = split(line.c_str(), true);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_TRUE(w[1].quoted);
  EXPECT_EQ(w[1].text, all);
}

// The terminal's answers and the session's answer command read the same strings.
TEST(TypedWords, AnswersReadTheSameStrings) {
  qstring error;
  // The splitter decodes \t to a tab and \x41 to A; the outer quotes make the answer a text.
  std::optional<ui::answer_t> a = ui::parse_answer("\"tab\\there \\x41\"", false, &error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->kind, ui::answer_kind::text);
  EXPECT_EQ(a->text, "tab\there A");
  qvector<ui::typed_word_t> words = split("\"tab\\there \\x41\"", true);
  std::optional<ui::answer_t> b = ui::answer_from_words(words, &error);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(b->text, a->text);
  // At a text prompt on the terminal a line that is no answer is the text as typed.
  a = ui::parse_answer("just words \"and a quote", true, &error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->text, "just words \"and a quote");
  // The number after pick must be a bare word; a quoted 3 is a string and is refused.
  EXPECT_FALSE(ui::answer_from_words(split("pick \"3\"", true), &error));
  EXPECT_EQ(error, "unexpected string after 'pick'");
}

// The sign is reported apart from the magnitude: -0x10 gives negative and 16. 18446744073709551616
// is one more than 64 bits hold, so it still counts as a number but is clamped to UINT64_MAX with
// too_big set. A sign may stand only once and directly before the number, so 0x-5, - 5 and --1 are
// refused.
TEST(TypedWords, NumbersAreDecimalOrHexadecimal) {
  struct {
    const char *text;
    bool number;
    bool negative;
    uint64_t magnitude;
    bool too_big;
  } cases[] = {
      {"10", true, false, 10, false},
      {"010", true, false, 10, false},  // never octal
      {"0x10", true, false, 16, false},
      {"0XfF", true, false, 255, false},
      {"-0x10", true, true, 16, false},
      {"+7", true, false, 7, false},
      {"18446744073709551615", true, false, UINT64_MAX, false},
      {"18446744073709551616", true, false, UINT64_MAX, true},
      {"0x", false},
      {"0x-5", false},
      {"- 5", false},
      {" 5", false},
      {"1e3", false},
      {"0b1", false},
      {"12ab", false},
      {"", false},
      {"--1", false},
  };
  for (const auto &c : cases) {
    bool negative = false, too_big = false;
    uint64_t magnitude = 0;
    bool number = ui::parse_typed_number(c.text, &negative, &magnitude, &too_big);
    EXPECT_EQ(number, c.number) << c.text;
    // Rejected texts have no value to compare; their table rows leave the other fields zero.
    if (!number || !c.number) continue;
    EXPECT_EQ(negative, c.negative) << c.text;
    EXPECT_EQ(magnitude, c.magnitude) << c.text;
    EXPECT_EQ(too_big, c.too_big) << c.text;
  }
}

}  // namespace
