/*
 * Sends raw output text and one-line entries through a single sink, stdout by default. emit() is
 * the one way to that sink and records whether the last byte sent was a newline; write_entry()
 * relies on this to close an unfinished line before starting its own. Sink and flag sit in one
 * state shared by the whole process.
 */
#include "ui/transcript.hpp"

#include <cstdio>
#include <cstring>

namespace ui {
namespace {

void stdout_sink(const char *text, size_t len) { fwrite(text, 1, len, stdout); }

struct transcript_state {
  transcript_sink_t sink = stdout_sink;
  bool at_line_start = true;
};

transcript_state &state() {
  static transcript_state s;
  return s;
}

void emit(const char *text, size_t len) {
  // An empty write leaves the flag as it was; text[len - 1] would read before the buffer.
  if (len == 0) return;
  state().sink(text, len);
  state().at_line_start = text[len - 1] == '\n';
}

}  // namespace

void set_transcript_sink(transcript_sink_t sink) { state().sink = std::move(sink); }
void reset_transcript_sink() { state().sink = stdout_sink; }

void write_output(const char *text) {
  if (text != nullptr) emit(text, strlen(text));
}

void end_output_line() {
  if (!state().at_line_start) emit("\n", 1);
}

void write_entry(char kind, const qstring &text) {
  end_output_line();
  qstring line;
  line.reserve(text.size() + 3);
  line += kind;
  if (!text.empty()) {
    line += ' ';
    line += text;
  }
  line += '\n';
  emit(line.data(), line.size());
}

void flush_transcript() { fflush(stdout); }

qstring quoted(const char *text) {
  qstring out = "\"";
  for (const char *p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    // Plain char may be signed: a byte from 0x80 up would then be negative and get escaped by the
    // c < 0x20 test.
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          snprintf(hex, sizeof(hex), "\\x%02X", c);
          out += hex;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
  return out;
}

qstring quoted(const qstring &text) { return quoted(text.c_str()); }

}  // namespace ui
