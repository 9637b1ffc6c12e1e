/*
 * Supplies dialogs with answers from a queue or, in interactive mode, from the terminal. Both
 * sources produce an answer_t: typed text goes through parse_answer, which splits it into words
 * and hands them to answer_from_words, and fits then decides whether the result suits the dialog.
 * The queue, the mode, the line reader and the pending error share one state object. Break answers
 * take a separate path: take_answer leaves them at the front of the queue, and take_break counts
 * them down.
 */
#include "ui/scripted_user.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "kernwin.hpp"
#include "ui/transcript.hpp"
#include "ui/typed_words.hpp"
#include "ui/whole_lines.hpp"

namespace ui {
namespace {

// Standard input, a whole line however long: the rest of a long line must never be taken
// for the next answer or command.
bool read_standard_input(const char *prompt, qstring *line) {
  fputs(prompt, stderr);
  fflush(stderr);
  return read_whole_line(stdin, line);
}

struct user_state {
  std::deque<answer_t> queue;
  bool interactive = false;
  // Empty means no error is pending.
  qstring pending_error;
  terminal_reader_t reader = read_standard_input;
};

// Built on first use, so a call made while other static objects are being initialised still finds
// a complete state.
user_state &state() {
  static user_state s;
  return s;
}

const char *skip_spaces(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Accepts exactly the int64_t range and leaves *value untouched on failure, so callers must test
// the result before reading it.
bool parse_number(const char *word, int64_t *value) {
  bool negative = false, too_big = false;
  uint64_t magnitude = 0;
  if (!parse_typed_number(word, &negative, &magnitude, &too_big) || too_big) return false;
  // The negative side reaches one further than the positive: a magnitude of 9223372036854775808 is
  // valid only with a minus sign. It is mapped straight to INT64_MIN, since it does not fit in an
  // int64_t that could then be negated.
  constexpr uint64_t most_negative = uint64_t(INT64_MAX) + 1;
  if (magnitude > (negative ? most_negative : uint64_t(INT64_MAX))) return false;
  *value = !negative                    ? int64_t(magnitude)
           : magnitude == most_negative ? INT64_MIN
                                        : -int64_t(magnitude);
  return true;
}

bool fits(const answer_t &a, dialog_kind kind) {
  // The wait box is the exception to cancel: it is interrupted by a break.
  if (a.kind == answer_kind::cancel) return kind != dialog_kind::wait_box;
  switch (kind) {
    case dialog_kind::yesno:
      return a.kind == answer_kind::yes || a.kind == answer_kind::no;
    // yes on a prompt presses OK on what it shows: its default.
    case dialog_kind::text:
      return a.kind == answer_kind::text || a.kind == answer_kind::yes;
    case dialog_kind::address:
      return a.kind == answer_kind::addr || a.kind == answer_kind::text ||
             a.kind == answer_kind::yes;
    case dialog_kind::chooser:
      return a.kind == answer_kind::pick;
    case dialog_kind::form:
      return a.kind == answer_kind::form || a.kind == answer_kind::yes;
    case dialog_kind::wait_box:
      return a.kind == answer_kind::brk;
  }
  return false;
}

// Each name carries its article because it is placed both in the terminal prompt and in the
// message about a misfit answer.
const char *dialog_name(dialog_kind kind) {
  switch (kind) {
    case dialog_kind::yesno:
      return "a yes/no question";
    case dialog_kind::text:
      return "a text prompt";
    case dialog_kind::address:
      return "an address prompt";
    case dialog_kind::chooser:
      return "a chooser";
    case dialog_kind::form:
      return "a form";
    case dialog_kind::wait_box:
      return "the wait box";
  }
  return "a dialog";
}

// The terminal's short forms: a row number for a chooser, y/n for a question, a bare
// address for an address prompt, bare text for a text prompt.
qstring expand_terminal_answer(dialog_kind kind, const char *line) {
  qstring s = line;
  int64_t n;
  // "3" becomes "pick 3". The range is not checked here: "0" becomes "pick 0", which
  // answer_from_words refuses.
  if (kind == dialog_kind::chooser && parse_number(line, &n)) return "pick " + s;
  if (kind == dialog_kind::yesno && (s == "y" || s == "n")) return s == "y" ? "yes" : "no";
  // A line with a space is passed on as it is, so "addr 401000" does not get a second prefix.
  if (kind == dialog_kind::address && !s.empty() && s.find(' ') == qstring::npos && s != "cancel")
    return "addr " + s;
  // "5 0" becomes "form 5 0". The test looks for a leading digit, so a form whose first value is
  // negative needs the word form written out.
  if (kind == dialog_kind::form && !s.empty() && isdigit(uchar(s[0]))) return "form " + s;
  return s;
}

// Asks again until an answer parses and fits; only the end of input gives nullopt.
std::optional<answer_t> ask_terminal(dialog_kind kind, const char *prompt) {
  // Puts the transcript written so far ahead of the question.
  flush_transcript();
  for (;;) {
    qstring shown = qformat("%s %s> ", dialog_name(kind), prompt != nullptr ? prompt : "");
    qstring line;
    if (!state().reader(shown.c_str(), &line)) return std::nullopt;
    // The parser works on C strings and would stop at the NUL, silently dropping the rest of the
    // line.
    if (line.find('\0') != qstring::npos) {
      fputs("the line holds a NUL byte\n", stderr);
      continue;
    }
    qstring error;
    qstring expanded = expand_terminal_answer(kind, line.c_str());
    std::optional<answer_t> a = parse_answer(expanded.c_str(), kind == dialog_kind::text, &error);
    if (a && fits(*a, kind)) return a;
    fprintf(stderr, "%s\n", a ? "that answer does not fit this dialog" : error.c_str());
  }
}

// With bare text allowed, a line starting with one of these words is still parsed as an answer, so
// "yes please" is an error and must be quoted to be text. The list has to match the words
// answer_from_words handles.
bool is_answer_keyword(const qstring &w) {
  for (const char *k : {"yes", "no", "cancel", "break", "pick", "form", "addr"})
    if (w == k) return true;
  return false;
}

}  // namespace

// break [N]: the user cancels the wait box at its N-th look at the cancel button (the first
// by default), so a session can stop a long operation part way.
static std::optional<answer_t> break_answer(const qvector<typed_word_t> &words, answer_t *a,
                                            qstring *error) {
  a->kind = answer_kind::brk;
  // No count leaves values empty, which take_break treats like a count of 1.
  if (words.size() == 1) return *a;
  int64_t n = 0;
  if (words.size() != 2 || !parse_number(words[1].text.c_str(), &n) || n < 1) {
    *error = "break takes at most one count, from 1";
    return std::nullopt;
  }
  a->values.push_back(n);
  return *a;
}

std::optional<answer_t> answer_from_words(const qvector<typed_word_t> &words, qstring *error) {
  answer_t a;
  if (words.empty()) {
    *error = "missing answer";
    return std::nullopt;
  }
  const typed_word_t &first = words[0];
  // Quoting decides before the word is looked at: "yes" in quotes is the text, not the answer yes.
  if (first.quoted) {
    if (words.size() != 1) {
      *error = "unexpected text after the string";
      return std::nullopt;
    }
    a.kind = answer_kind::text;
    a.text = first.text;
    return a;
  }
  // After a keyword, quoted words are refused, even a number in quotes after pick.
  for (size_t i = 1; i < words.size(); ++i)
    if (words[i].quoted) {
      *error = "unexpected string after '" + first.text + "'";
      return std::nullopt;
    }
  const qstring &w = first.text;
  // For answers that are one word alone; anything after the word is an error.
  auto single = [&](answer_kind k) -> std::optional<answer_t> {
    if (words.size() != 1) {
      *error = "unexpected text after '" + w + "'";
      return std::nullopt;
    }
    a.kind = k;
    return a;
  };
  if (w == "yes") return single(answer_kind::yes);
  if (w == "no") return single(answer_kind::no);
  if (w == "cancel") return single(answer_kind::cancel);
  if (w == "break") return break_answer(words, &a, error);
  if (w == "pick" || w == "form") {
    a.kind = w == "pick" ? answer_kind::pick : answer_kind::form;
    for (size_t i = 1; i < words.size(); ++i) {
      int64_t v;
      if (!parse_number(words[i].text.c_str(), &v)) {
        *error = "'" + words[i].text + "' is not a number";
        return std::nullopt;
      }
      a.values.push_back(v);
    }
    // A form takes one value or more, a pick exactly one.
    if (a.values.empty() || (a.kind == answer_kind::pick && a.values.size() != 1)) {
      *error = a.kind == answer_kind::pick ? "pick needs one row number"
                                           : "form needs at least one value";
      return std::nullopt;
    }
    if (a.kind == answer_kind::pick && a.values[0] < 1) {
      *error = "rows are numbered from 1";
      return std::nullopt;
    }
    return a;
  }
  if (w == "addr") {
    if (words.size() != 2) {
      *error = "addr needs one address";
      return std::nullopt;
    }
    a.kind = answer_kind::addr;
    // Kept as written; nothing here checks that it names a real address.
    a.text = words[1].text;
    return a;
  }
  *error = "unknown answer '" + w +
           "' (yes, no, cancel, \"TEXT\", pick N, form V..., addr A, break [N])";
  return std::nullopt;
}

std::optional<answer_t> parse_answer(const char *text, bool bare_text, qstring *error) {
  const char *p = skip_spaces(text);
  // The terminal's way of answering a text prompt: a line that is no answer is the text.
  auto bare = [p] {
    answer_t a;
    a.kind = answer_kind::text;
    // Taken from the line itself, not from the split words, so inner and trailing spaces survive;
    // leading blanks are already skipped.
    a.text = p;
    return a;
  };
  qvector<typed_word_t> words;
  const char *end = nullptr;
  if (!split_typed_words(p, false, &words, &end, error)) {
    // A line that does not split can still be plain text, unless it opens with a quote: then it
    // was meant as a string and the error stands.
    if (bare_text && *p != '"') return bare();
    return std::nullopt;
  }
  if (bare_text && !words.empty() && !words[0].quoted && !is_answer_keyword(words[0].text))
    return bare();
  return answer_from_words(words, error);
}

// Gives the answer back in the form a session writes it. A pick must have its row in values[0],
// which answer_from_words ensures.
qstring describe_answer(const answer_t &a) {
  switch (a.kind) {
    case answer_kind::yes:
      return "yes";
    case answer_kind::no:
      return "no";
    case answer_kind::cancel:
      return "cancel";
    case answer_kind::brk:
      return a.values.empty() ? qstring("break")
                              : "break " + qstring(std::to_string(a.values[0]).c_str());
    case answer_kind::text:
      return quoted(a.text);
    case answer_kind::addr:
      return "addr " + a.text;
    case answer_kind::pick:
      return "pick " + std::to_string(a.values[0]);
    case answer_kind::form: {
      qstring s = "form";
      for (int64_t v : a.values) s += " " + std::to_string(v);
      return s;
    }
  }
  return "?";
}

void queue_answer(const answer_t &a) { state().queue.push_back(a); }
size_t queued_answer_count() { return state().queue.size(); }
void clear_answers() { state().queue.clear(); }
void set_interactive(bool on) { state().interactive = on; }
bool is_interactive() { return state().interactive; }
void set_terminal_reader(terminal_reader_t reader) {
  // An empty function restores the standard input reader, so the stored reader can always be
  // called.
  state().reader = reader ? std::move(reader) : terminal_reader_t(read_standard_input);
}

std::optional<answer_t> take_answer(dialog_kind kind, const char *prompt) {
  user_state &s = state();
  // A break at the front is not consumed here; the dialog goes on to the terminal or is cancelled.
  if (!s.queue.empty() && s.queue.front().kind != answer_kind::brk) {
    answer_t a = s.queue.front();
    // Removed before the fit test, so a misfit cannot block later dialogs. With "pick 2" queued
    // for a yes/no question, the pending error says it does not fit, and the terminal is not asked
    // even in interactive mode.
    s.queue.pop_front();
    if (fits(a, kind)) return a;
    set_pending_session_error("the queued answer '" + describe_answer(a) + "' does not fit " +
                              dialog_name(kind));
    return std::nullopt;
  }
  if (s.interactive) return ask_terminal(kind, prompt);
  return std::nullopt;
}

bool take_break() {
  user_state &s = state();
  if (s.queue.empty() || s.queue.front().kind != answer_kind::brk) return false;
  // A reference into the queue, so the count persists between calls. "break 3" goes 3 to 2, then 2
  // to 1, both returning false; the third look removes it and returns true.
  qvector<int64_t> &countdown = s.queue.front().values;
  if (!countdown.empty() && countdown[0] > 1) {
    --countdown[0];
    return false;
  }
  s.queue.pop_front();
  return true;
}

const qstring &pending_session_error() { return state().pending_error; }
void set_pending_session_error(const qstring &message) {
  // The first error stays until it is cleared; later ones are dropped.
  if (state().pending_error.empty()) state().pending_error = message;
}
void clear_pending_session_error() { state().pending_error.clear(); }

}  // namespace ui
