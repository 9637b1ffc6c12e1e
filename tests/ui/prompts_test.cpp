/*
 * Checks how prompts consume queued answers. Each answer call parses one text and queues it, and a
 * prompt takes the oldest; an empty queue or a cancel gives the prompt's own cancelled result,
 * such as null, -1, 0 or false. An answer that does not suit the prompt cancels it too, but also
 * leaves a pending session error, which tells a script mistake from an ordinary cancel.
 */
#include "ui_fixture.hpp"

using prompts_test = ui_test;

TEST_F(prompts_test, prompts_without_an_answer_are_cancelled_and_say_so) {
  EXPECT_EQ(askstr(HIST_TYPE, "int", "Enter type"), nullptr);
  EXPECT_EQ(askyn_c(1, "Sure?"), -1);
  ea_t ea = 0x10;
  EXPECT_FALSE(askaddr(&ea, "Where"));
  EXPECT_EQ(ea, 0x10u);
  char buf[16];
  EXPECT_EQ(asktext(sizeof(buf), buf, "", "Text"), nullptr);
  EXPECT_EQ(askfile_c(1, "*.gdl", "Save"), nullptr);
  // Each of the five prompts above must leave its own cancel note; the search resumes one
  // character past the last hit.
  size_t cancelled = 0;
  for (size_t at = transcript.find("cancelled (no answer queued)"); at != qstring::npos;
       at = transcript.find("cancelled (no answer queued)", at + 1))
    ++cancelled;
  EXPECT_EQ(cancelled, 5u);
  EXPECT_NE(transcript.find("? askstr \"Enter type\" default \"int\" -> cancelled"), qstring::npos);
}

TEST_F(prompts_test, answers_are_taken_in_order) {
  answer("\"int\"");
  answer("no");
  answer("yes");
  answer("cancel");
  char *s = askstr(HIST_TYPE, "", "Enter type");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "int");
  // no, yes and cancel give 0, 1 and -1, even where that differs from the default in the first
  // argument.
  EXPECT_EQ(askyn_c(1, "a"), 0);
  EXPECT_EQ(askyn_c(0, "b"), 1);
  EXPECT_EQ(askyn_c(0, "c"), -1);
  EXPECT_TRUE(ui::pending_session_error().empty());
}

TEST_F(prompts_test, asktext_cuts_the_answer_to_its_buffer) {
  answer("\"0123456789\"");
  char buf[5];
  ASSERT_EQ(asktext(sizeof(buf), buf, "", "Text"), buf);
  // Five bytes hold four characters and the closing NUL.
  EXPECT_STREQ(buf, "0123");
}

TEST_F(prompts_test, an_answer_of_the_wrong_kind_cancels_and_flags_the_script) {
  answer("pick 1");
  EXPECT_EQ(askstr(0, "", "Name"), nullptr);
  EXPECT_NE(ui::pending_session_error().find("does not fit"), qstring::npos);
  // The misfit is used up, so it cannot reach the next prompt.
  EXPECT_EQ(ui::queued_answer_count(), 0u);
}

TEST_F(prompts_test, malformed_answers_are_refused) {
  const char *bad[] = {"pick", "pick 0", "pick x", "form", "addr", "\"open", "maybe", "yes no"};
  for (const char *b : bad) {
    qstring error;
    EXPECT_FALSE(ui::parse_answer(b, false, &error).has_value()) << b;
    EXPECT_FALSE(error.empty()) << b;
  }
}

TEST_F(prompts_test, form_check_boxes_are_bits_of_one_value) {
  const char *form = "Select:\n<a:C>\n<b:C>\n<c:C>>\n";
  ushort bits = 7;
  EXPECT_EQ(AskUsingForm_c(form, &bits), 0);  // nothing queued: cancel leaves the value
  EXPECT_EQ(bits, 7);
  // The boxes a, b and c weigh 1, 2 and 4, so 5 checks a and c.
  answer("form 5");
  EXPECT_EQ(AskUsingForm_c(form, &bits), 1);
  EXPECT_EQ(bits, 5);
  answer("yes");  // OK with the preset values
  EXPECT_EQ(AskUsingForm_c(form, &bits), 1);
  EXPECT_EQ(bits, 5);
  answer("form 8");  // three boxes hold 0..7
  EXPECT_EQ(AskUsingForm_c(form, &bits), 0);
  EXPECT_EQ(bits, 5);
  EXPECT_FALSE(ui::pending_session_error().empty());
  EXPECT_NE(transcript.find("[check boxes: a | b | c] = 7"), qstring::npos);
}

TEST_F(prompts_test, a_malformed_form_is_refused_without_touching_the_values) {
  ushort v = 1;
  EXPECT_EQ(AskUsingForm_c("Bad\n<a:C>\n<b:C>\n", &v), 0);  // group not closed
  EXPECT_EQ(v, 1);
  EXPECT_NE(transcript.find("bad form description"), qstring::npos);
}
