// Captures the transcript and resets the scripted user around each test.
#pragma once
#include <gtest/gtest.h>

#include "kernwin.hpp"
#include "ui/scripted_user.hpp"
#include "ui/transcript.hpp"

class ui_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink holds this, so TearDown must reset it before the fixture is destroyed.
    ui::set_transcript_sink([this](const char *t, size_t n) { transcript.append(t, n); });
    ui::clear_answers();
    ui::clear_pending_session_error();
  }
  void TearDown() override {
    // Must come while the sink is still set, so that an unfinished line ends in this test's
    // transcript.
    ui::end_output_line();
    ui::reset_transcript_sink();
    ui::clear_answers();
    ui::clear_pending_session_error();
  }
  // A text the parser refuses fails the test and queues nothing.
  void answer(const char *text) {
    qstring error;
    std::optional<ui::answer_t> a = ui::parse_answer(text, false, &error);
    ASSERT_TRUE(a.has_value()) << error;
    ui::queue_answer(*a);
  }
  qstring transcript;
};
