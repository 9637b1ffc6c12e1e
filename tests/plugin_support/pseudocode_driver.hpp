// What the plug-in's tests share to drive a pseudocode view as a user would (put the cursor
// on a text, read the lines shown) and to read what the plug-in printed. Header only: every
// test folder builds its own executable.
#pragma once
#include <string>

#include "core/sdk.hpp"
#include "ui/transcript.hpp"

// Everything written to the output window and the transcript while the capture lives.
class output_capture {
 public:
  output_capture() {
    ui::set_transcript_sink([this](const char *text, size_t len) { captured.append(text, len); });
  }
  ~output_capture() { ui::reset_transcript_sink(); }
  output_capture(const output_capture &) = delete;
  output_capture &operator=(const output_capture &) = delete;

  const std::string &text() const { return captured; }
  void clear() { captured.clear(); }

 private:
  std::string captured;
};

// Puts the keyboard cursor on the first character of the n-th (from 1) occurrence of `text`
// in the view and refreshes the current item from it; false when the text is not there.
inline bool put_cursor(vdui_t *vu, const char *text, int n = 1) {
  const strvec_t &lines = vu->cfunc->get_pseudocode();
  for (uint32 i = 0; i < lines.size(); ++i) {
    const qstring visible = tag_remove(lines[i].line.c_str());
    for (size_t at = visible.find(text); at != qstring::npos; at = visible.find(text, at + 1)) {
      if (--n > 0) continue;
      simpleline_place_t place(i);
      return jumpto(vu->ct, &place, int(at), 0) && vu->get_current_item(USE_KEYBOARD);
    }
  }
  return false;
}

// The view's lines as shown (tags removed), each ended by '\n'.
inline std::string view_text(vdui_t *vu) {
  std::string text;
  for (const simpleline_t &line : vu->cfunc->get_pseudocode()) {
    text += tag_remove(line.line.c_str());
    text += '\n';
  }
  return text;
}
