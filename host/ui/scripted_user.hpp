// The scripted user: the answers a session queued for the dialogs to come, or, in interactive
// mode, the terminal. A dialog takes the answer at the front of the queue; with nothing
// queued (and no terminal) it is cancelled.
#pragma once
#include <functional>
#include <optional>

#include "pro.hpp"
#include "ui/typed_words.hpp"

namespace ui {

enum class answer_kind { yes, no, cancel, text, pick, form, addr, brk };

struct answer_t {
  answer_kind kind = answer_kind::cancel;
  qstring text;             // text: the string; addr: the address as written
  qvector<int64_t> values;  // pick: the row; form: the values in order
};

// What the dialog accepts, to tell a fitting answer from a session mistake.
enum class dialog_kind { yesno, text, address, chooser, form, wait_box };

// Parses an answer as the session writes it after `answer`: yes, no, cancel, "TEXT",
// pick N, form V1 V2..., addr ADDR, break [N]. yes on a text, address or form prompt is OK on
// what the prompt shows (its default, its preset values). With `bare_text`, anything else is text (the
// terminal's way of answering). nullopt with *error on a malformed answer.
std::optional<answer_t> parse_answer(const char *text, bool bare_text, qstring *error);
// The same answer from words already split by the one grammar of typed words (a session
// line's arguments): a quoted first word is the text answer.
std::optional<answer_t> answer_from_words(const qvector<typed_word_t> &words, qstring *error);
qstring describe_answer(const answer_t &a);

void queue_answer(const answer_t &a);
size_t queued_answer_count();
void clear_answers();
// Terminal answers when nothing is queued.
void set_interactive(bool on);
bool is_interactive();
// How the terminal is asked for a line: the prompt to show, the line without its end; false
// at the end of input. By default the prompt goes to standard error and the line is read
// whole from standard input; a shell with a line editor puts its own here.
using terminal_reader_t = std::function<bool(const char *prompt, qstring *line)>;
void set_terminal_reader(terminal_reader_t reader);

// The answer for a dialog: the front of the queue when it fits (cancel fits all), the
// terminal's in interactive mode, nullopt when there is none (the dialog is cancelled).
// A queued answer that does not fit is dropped, the dialog is cancelled and the session
// gets a pending error (a script mistake, reported after the command).
std::optional<answer_t> take_answer(dialog_kind kind, const char *prompt);
// The wait box asks without consuming anything else: true when `break` is at the front.
bool take_break();

const qstring &pending_session_error();
void set_pending_session_error(const qstring &message);
void clear_pending_session_error();

}  // namespace ui
