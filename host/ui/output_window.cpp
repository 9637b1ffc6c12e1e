// msg, message boxes and the wait box.
#include "ui/output_window.hpp"

#include <cstdio>
#include <cstdlib>

#include "kernel/output.hpp"
#include "kernwin.hpp"
#include "ui/codepage.hpp"
#include "ui/scripted_user.hpp"
#include "ui/transcript.hpp"

namespace ui {
namespace {

fatal_handler_t fatal_handler = nullptr;
// Doubles as the shown flag: empty means no wait box.
qstring wait_text;

void output_sink(const char *text) { write_output(text); }

// Box texts are shown on one entry line: their line ends become visible escapes.
qstring box_text(const qstring &text) {
  qstring t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  qstring q = quoted(t);
  return q;
}

}  // namespace

void install_output_window() { set_output_sink(output_sink); }
void set_fatal_handler(fatal_handler_t handler) { fatal_handler = handler; }

// The entry is written and flushed before the handler runs, because the handler need not come
// back. If it does return, exit still ends the process, which keeps the [[noreturn]] promise.
void fatal(const char *text) {
  write_entry('!', qstring("fatal: ") + box_text(text));
  flush_transcript();
  if (fatal_handler != nullptr) fatal_handler(text);
  exit(3);
}

const qstring &wait_box_text() { return wait_text; }

}  // namespace ui

// Returns the length of the formatted text.
int vmsg(const char *format, va_list va) {
  qstring text = qvformat(format, va);
  ui::write_output(text.c_str());
  return int(text.size());
}

int msg(const char *format, ...) {
  va_list va;
  va_start(va, format);
  int n = vmsg(format, va);
  va_end(va);
  return n;
}

void vwarning(const char *format, va_list va) {
  ui::write_entry('!', "warning: " + ui::box_text(qvformat(format, va)));
}

void warning(const char *format, ...) {
  va_list va;
  va_start(va, format);
  vwarning(format, va);
  va_end(va);
}

void info(const char *format, ...) {
  va_list va;
  va_start(va, format);
  ui::write_entry('!', "info: " + ui::box_text(qvformat(format, va)));
  va_end(va);
}

// Does not return, since it ends in fatal; the same holds for error, interr and nomem.
void verror(const char *format, va_list va) {
  qstring text = qvformat(format, va);
  ui::fatal(text.c_str());
}

void error(const char *format, ...) {
  va_list va;
  va_start(va, format);
  verror(format, va);
}

void interr(int code) {
  qstring text = qformat("internal error %d", code);
  ui::fatal(text.c_str());
}

void nomem(const char *format, ...) {
  va_list va;
  va_start(va, format);
  qstring text = "out of memory: " + qvformat(format, va);
  va_end(va);
  ui::fatal(text.c_str());
}

namespace {

// Shared by show_wait_box and replace_wait_box, which therefore behave alike: replacing works with
// no box shown, and showing twice does not nest. The stored text is the one logged, so
// wait_box_text agrees with the transcript.
void set_wait_text(const char *format, va_list va) {
  ui::wait_text = ui::display_text(qvformat(format, va).c_str());
  ui::write_entry('#', "wait box: " + ui::quoted(ui::wait_text));
}

}  // namespace

void show_wait_box(const char *format, ...) {
  va_list va;
  va_start(va, format);
  set_wait_text(format, va);
  va_end(va);
}

void replace_wait_box(const char *format, ...) {
  va_list va;
  va_start(va, format);
  set_wait_text(format, va);
  va_end(va);
}

void hide_wait_box() {
  // Hiding when no box is shown leaves no entry, so repeated calls add nothing to the transcript.
  // One call is enough after several show_wait_box calls.
  if (ui::wait_text.empty()) return;
  ui::wait_text.clear();
  ui::write_entry('#', "wait box hidden");
}

// Only a break is logged, so a loop can poll this without filling the transcript.
bool wasBreak() {
  if (!ui::take_break()) return false;
  ui::write_entry('?', "wait box: the user cancelled");
  return true;
}
