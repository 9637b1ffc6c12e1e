/*
 * Plays script lines against the host and decides what a failure means. Each line goes through
 * play_line, which parses it, settles any pending expect-error and hands the command to execute;
 * execute finds the table row, checks the argument count, runs the handler and lets the analysis
 * queue drain. Errors travel as script_error: a script file stops at the first one, while the
 * interactive loop reports it and reads on. The file-level location follows the line being played,
 * so a fatal error can be traced to it. Broadcasts from the host are answered by a hook installed
 * for the session's lifetime.
 */
#include "session.hpp"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "auto.hpp"
#include "kernwin.hpp"
#include "line_editor.hpp"
#include "ui/output_window.hpp"
#include "ui/scripted_user.hpp"
#include "ui/stable_heap.hpp"
#include "ui/transcript.hpp"
#include "ui/ui_state.hpp"
#include "ui/whole_lines.hpp"

namespace qhost {
namespace {

qstring location;  // "FILE:LINE" of the command being played, for fatal errors

// With no location set, as while the session closes down, no line is blamed. The flush puts out
// what was recorded before the end.
void on_fatal(const char *) {
  if (!location.empty()) ui::write_entry('!', location + ": the session ends on a fatal error");
  ui::flush_transcript();
}

qstring shown_path(const char *path) {
  char cwd[4096];
  if (getcwd(cwd, sizeof(cwd)) != nullptr) {
    size_t n = strlen(cwd);
    // The slash test keeps a mere common prefix from matching: in /home/u, /home/u/a.qs becomes
    // a.qs, but /home/u2/a.qs stays whole.
    if (strncmp(path, cwd, n) == 0 && path[n] == '/') return path + n + 1;
  }
  return path;
}

// A line that could not be read as a command, as the transcript shows it: without its
// control characters, which would garble the transcript.
qstring shown_line(const qstring &text) {
  qstring s;
  // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and would
  // turn into a question mark.
  for (char c : text) s += uchar(c) < 0x20 && c != '\t' ? '?' : c;
  size_t first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t");
  return first == qstring::npos ? qstring() : s.substr(first, last - first + 1);
}

const command_t *find_command(const qstring &name) {
  for (const command_t &c : session::commands())
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

session::session(const session_options &options) : options_(options) {
  plugin_path_ = options.plugin_path;
  plugin_enabled_ = !plugin_path_.empty();
  ui::install_output_window();
  ui::set_fatal_handler(on_fatal);
  set_deterministic_ticks(options.deterministic);
  ui::set_stable_addresses(options.deterministic);
  // `this` is the hook's user data, so the destructor must pass the same pointer to remove it.
  hook_to_notification_point(HT_UI, broadcast_hook, this);
}

session::~session() {
  // The hook is still in place here, so broadcasts sent during closing are answered as before.
  close_current();
  unhook_from_notification_point(HT_UI, broadcast_hook, this);
}

int session::broadcast_hook(void *ud, int code, va_list va) {
  if (code != ui_broadcast) return 0;
  // The code arrives as two halves, low one first; swapping these reads would swap the key. Halves
  // lo = 2 and hi = 1 make 0x100000002.
  uint32 lo = va_arg(va, uint32);
  uint32 hi = va_arg(va, uint32);
  auto *self = static_cast<session *>(ud);
  // Asked before the table, so a declined attach returns 1 whatever broadcast-answer has stored
  // for that code.
  if (self->decline_decompiler_attach(lo, hi)) return 1;
  auto it = self->broadcast_answers_.find(uint64(hi) << 32 | lo);
  return it == self->broadcast_answers_.end() ? 0 : it->second;
}

void session::execute(const script_line_t &line) {
  const command_t *c = find_command(line.command);
  if (c == nullptr) throw script_error("unknown command '" + line.command + "' (help lists them)");
  if (line.args.size() < c->min_args || line.args.size() > c->max_args)
    throw script_error(qstring(line.args.size() < c->min_args ? "missing" : "too many") +
                       " arguments; usage: " + c->usage);
  // An error left from earlier must not be charged to this command.
  ui::clear_pending_session_error();
  try {
    (this->*c->handler)(line);
  } catch (const usage_error &e) {
    // The queue is drained on failure too, since a script may expect the error and go on with the
    // next command.
    autoWait();
    throw script_error(qstring(e.what()) + "; usage: " + c->usage);
  } catch (...) {
    autoWait();
    throw;
  }
  // The host is idle between the user's commands: IDA works off its analysis queue then, so
  // what a command queued (reanalysed calls, their cross-references) shows in the next one.
  autoWait();
  ui::collect_closed_windows();
  // Some failures are left as a pending error instead of being thrown. They become a script_error
  // here, after the wait, so those raised during analysis count as well.
  if (!ui::pending_session_error().empty()) {
    qstring e = ui::pending_session_error();
    ui::clear_pending_session_error();
    throw script_error(e);
  }
}

// Four outcomes: without an expectation a failure is thrown on; with one, success is an error, a
// failure with other text is an error, and a matching failure is noted and play continues.
void session::play_line(const qstring &text, bool echo) {
  script_line_t line;
  std::optional<qstring> failure;
  try {
    line = parse_script_line(text);
  } catch (const script_error &e) {
    failure = e.what();
  }
  // Returns before the expectation is taken, so comments and blank lines may stand between
  // expect-error and its command.
  if (!failure && line.command.empty()) return;  // blank and comment lines are no command
  if (echo) ui::write_entry('>', failure ? shown_line(text) : line.source);
  // A line that cannot be read is the next command too: expect-error may await its failure.
  std::optional<qstring> want = std::exchange(expected_error_, std::nullopt);
  // The expectation was taken out before execute runs, because the command may itself be an
  // expect-error that sets a new one.
  if (!failure) {
    if (!want) {
      execute(line);
      return;
    }
    try {
      execute(line);
    } catch (const script_error &e) {
      failure = e.what();
    }
  }
  if (!want) throw script_error(*failure);
  if (!failure)
    throw script_error("the command did not fail; expected an error containing " +
                       ui::quoted(*want));
  // A part of the message is enough: "out of range" accepts "the address 0x1FFFFFFFF is out of
  // range (0 to 0xFFFFFFFF)".
  if (failure->find(*want) == qstring::npos)
    throw script_error("the error was '" + *failure + "', not one containing " + ui::quoted(*want));
  ui::write_entry('!', "expected error: " + *failure);
}

void session::check_expectation_met() {
  if (!expected_error_) return;
  expected_error_.reset();
  throw script_error("expect-error is not followed by a command");
}

int session::run_file(const char *path) {
  FILE *f = fopen(path, "r");
  if (f == nullptr) {
    fprintf(stderr, "qhost: cannot open %s: %s\n", path, strerror(errno));
    return 1;
  }
  qstring name = shown_path(path);
  int status = 0;
  qstring text;
  int lineno = 1;
  for (; ui::read_whole_line(f, &text); ++lineno) {
    location = name + ":" + std::to_string(lineno);
    try {
      play_line(text, true);
    } catch (const script_error &e) {
      ui::write_entry('!', location + ": " + e.what());
      ui::flush_transcript();
      fprintf(stderr, "qhost: %s: %s\n", location.c_str(), e.what());
      status = 1;
      break;
    }
    ui::flush_transcript();
  }
  // The read loop ends the same way at the end of the file and on a read error; ferror tells them
  // apart.
  if (status == 0 && ferror(f)) {
    fprintf(stderr, "qhost: cannot read %s: %s\n", name.c_str(), strerror(errno));
    status = 1;
  }
  if (status == 0) {
    try {
      check_expectation_met();
    } catch (const script_error &e) {
      location = name + ":" + std::to_string(lineno);
      ui::write_entry('!', location + ": " + e.what());
      fprintf(stderr, "qhost: %s: %s\n", location.c_str(), e.what());
      status = 1;
    }
  }
  fclose(f);
  location.clear();
  if (status == 0 && ui::queued_answer_count() != 0)
    ui::write_entry('#',
                    std::to_string(ui::queued_answer_count()) + " queued answers were not used");
  // Reached after a failed script as well, so the database is closed on both outcomes.
  close_current();
  ui::end_output_line();
  ui::flush_transcript();
  return status;
}

int session::run_interactive() {
  ui::set_interactive(true);
  bool tty = isatty(STDIN_FILENO);
  // Both ends must be terminals. With output sent to a file, views are plain and commands are
  // echoed into the transcript.
  terminal_colours_ = tty && isatty(STDOUT_FILENO);
  std::unique_ptr<line_editor> editor;
  if (tty) {
    qvector<qstring> names;
    for (const command_t &c : commands()) names.push_back(c.name);
    editor = std::make_unique<line_editor>(std::move(names));
    // A dialog's answer is edited on the same terminal, but it is no command to remember.
    ui::set_terminal_reader(
        [&editor](const char *prompt, qstring *line) { return editor->read(prompt, line, false); });
  }
  qstring text;
  int lineno = 1;
  for (;; ++lineno) {
    ui::flush_transcript();
    bool got = tty ? editor->read("qhost> ", &text, true) : ui::read_whole_line(stdin, &text);
    if (!got) break;
    location = "<stdin>:" + std::to_string(lineno);
    try {
      // The commands go into the transcript unless the person sees them typed in it.
      play_line(text, !terminal_colours_);
    } catch (const script_error &e) {
      ui::write_entry('!', location + ": " + e.what());
    }
    ui::end_output_line();
    ui::flush_transcript();
  }
  try {
    check_expectation_met();
  } catch (const script_error &e) {
    ui::write_entry('!', "<stdin>:" + std::to_string(lineno) + ": " + e.what());
  }
  location.clear();
  // The reader refers to the local editor, so it is withdrawn before the editor is destroyed on
  // return.
  ui::set_terminal_reader(nullptr);
  close_current();
  ui::flush_transcript();
  return 0;
}

ui::line_style session::text_style() const {
  return terminal_colours_ ? ui::line_style::terminal : ui::line_style::plain;
}

void session::cmd_answer(const script_line_t &l) {
  qstring error;
  std::optional<ui::answer_t> a = ui::answer_from_words(l.args, &error);
  if (!a) throw script_error(error);
  ui::queue_answer(*a);
}

void session::cmd_broadcast_answer(const script_line_t &l) {
  // Arguments are indexed without a check: this command's table row must demand two, which execute
  // enforces.
  uint64 code = uint64_arg(l.args[0], "the broadcast code");
  const qstring &v = l.args[1].text;
  if (v != "yes" && v != "no") throw usage_error("the answer is yes or no");
  broadcast_answers_[code] = v == "yes" ? 1 : 0;
}

void session::cmd_expect_error(const script_line_t &l) {
  // An empty text is found in every message, so it would accept any failure.
  if (l.args[0].text.empty()) throw script_error("the expected error text is empty");
  expected_error_ = l.args[0].text;
}

void session::cmd_help(const script_line_t &l) {
  if (l.args.empty()) {
    for (const command_t &c : commands()) ui::write_entry('=', c.usage);
    return;
  }
  const command_t *c = find_command(l.args[0].text);
  if (c == nullptr) throw script_error("no command is named '" + l.args[0].text + "'");
  ui::write_entry('=', c->usage);
}

}  // namespace qhost
