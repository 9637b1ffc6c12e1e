// The transcript: the one stream where the session's output window text, dialogs, choosers,
// rendered views and host notes appear, in a stable format.
//
// Output-window text is written as is. Every other entry is a whole line whose first
// character says what it is:
//   '>' a session command     '?' a dialog or chooser and its answer
//   '!' a message box         '=' a rendered view, popup or hint
//   '#' a note of the host (windows opened and closed, plug-in loaded, key results)
// An entry line always starts at the beginning of a line, even after output-window text
// that did not end its line.
#pragma once
#include "pro.hpp"
#include <functional>

namespace ui {

using transcript_sink_t = std::function<void(const char *text, size_t len)>;
// Where the transcript goes (default: stdout). Tests capture it.
void set_transcript_sink(transcript_sink_t sink);
void reset_transcript_sink();

// Output-window text.
void write_output(const char *text);
// One entry line: prefix character, a space, the text, a line end.
void write_entry(char kind, const qstring &text);
// Ends a pending output-window line, if any.
void end_output_line();
void flush_transcript();

// Text in double quotes with C escapes for quotes, backslashes and control characters.
qstring quoted(const char *text);
qstring quoted(const qstring &text);

}  // namespace ui
