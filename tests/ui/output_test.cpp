/*
 * Checks what the message functions write to the transcript, how a wait box is cancelled, and how
 * requests and fatal errors run. The fixture collects the output in transcript, which keeps
 * growing within a test, so the format test clears it between cases.
 */
#include "ui_fixture.hpp"

using output_test = ui_test;

TEST_F(output_test, msg_formats_with_the_host_conversions_and_adds_no_line_end) {
  struct {
    const char *format;
    uint32 value;
    const char *want;
  } cases[] = {
      {"%a", 0x401000, "401000"},          {"%08a", 0x1000, "00001000"},
      {"%p", 0xBEEF, "0000BEEF"},          {"%x", 255, "ff"},
      {"%08X", 0xABC, "00000ABC"},         {"%u", 42, "42"},
      {"@0x%p", 0x8049F00, "@0x08049F00"},
  };
  for (const auto &c : cases) {
    transcript.clear();
    int n = msg(c.format, c.value);
    EXPECT_EQ(transcript, c.want) << c.format;
    EXPECT_EQ(n, int(strlen(c.want))) << c.format;
  }
  transcript.clear();
  // The two calls run together on one line; -5 pads ab to five columns before the bar.
  msg("%s=%d", "x", -3);
  msg("%-5s|", "ab");
  EXPECT_EQ(transcript, "x=-3ab   |");
}

TEST_F(output_test, an_entry_line_starts_on_a_new_line_after_unfinished_output) {
  msg("partial");
  warning("careful %d", 1);
  msg("done\n");
  // The inner line end is quoted and the last one dropped, so the entry stays on one line.
  info("two\nlines\n");
  EXPECT_EQ(transcript, "partial\n! warning: \"careful 1\"\ndone\n! info: \"two\\nlines\"\n");
}

TEST_F(output_test, wait_box_is_cancelled_only_by_a_queued_break) {
  show_wait_box("working on %s", "it");
  EXPECT_FALSE(wasBreak());
  answer("break");
  // This call uses up the queued break, so the next one finds none.
  EXPECT_TRUE(wasBreak());
  EXPECT_FALSE(wasBreak());
  hide_wait_box();
  EXPECT_NE(transcript.find("# wait box: \"working on it\""), qstring::npos);
  EXPECT_NE(transcript.find("? wait box: the user cancelled"), qstring::npos);
  EXPECT_NE(transcript.find("# wait box hidden"), qstring::npos);
}

TEST_F(output_test, execute_sync_runs_the_request_at_once) {
  struct request : exec_request_t {
    int runs = 0;
    int idaapi execute() override { return ++runs * 10; }
  } r;
  EXPECT_EQ(execute_sync(r, MFF_WRITE), 10);
  EXPECT_EQ(r.runs, 1);
}

TEST_F(output_test, internal_error_ends_the_process_after_reporting) {
  // Each statement runs in a child process, so the test itself survives the exit.
  EXPECT_EXIT(interr(3), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(nomem("class_place"), ::testing::ExitedWithCode(3), "");
}
