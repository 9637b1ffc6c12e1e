// askstr, askyn_c, askaddr, asktext, askfile_c: each dialog and its answer go to the
// transcript as one line: "? KIND PROMPT default DEFAULT -> ANSWER".
#include <map>

#include "auto.hpp"
#include "kernwin.hpp"
#include "ui/scripted_user.hpp"
#include "ui/transcript.hpp"

namespace {

// Tells a missing scripted answer apart from a deliberate cancel in the transcript.
qstring cancelled_note() {
  return ui::is_interactive() ? "cancelled" : "cancelled (no answer queued)";
}

// deflt and answer are printed as given, so callers quote user text themselves. That keeps an
// accepted default, OK, distinct from a typed "OK".
void log_dialog(const char *kind, const qstring &prompt, const qstring &deflt,
                const qstring &answer) {
  ui::write_entry('?',
                  qstring(kind) + " " + ui::quoted(prompt) + " default " + deflt + " -> " + answer);
}

// The text answer of a string-like dialog; nullopt on cancel.
std::optional<qstring> text_answer(const char *kind, const qstring &prompt, const char *defval) {
  std::optional<ui::answer_t> a = ui::take_answer(ui::dialog_kind::text, prompt.c_str());
  qstring deflt = ui::quoted(defval != nullptr ? defval : "");
  if (!a || a->kind == ui::answer_kind::cancel) {
    log_dialog(kind, prompt, deflt, a ? qstring("cancel") : cancelled_note());
    return std::nullopt;
  }
  // Yes stands for accepting the default, and a null default then gives an empty text, not a
  // cancel.
  if (a->kind == ui::answer_kind::yes) {
    qstring shown = defval != nullptr ? defval : "";
    log_dialog(kind, prompt, deflt, "OK");
    return shown;
  }
  log_dialog(kind, prompt, deflt, ui::quoted(a->text));
  return a->text;
}

// Earlier answers per history list; a terminal user could recall them, the transcript
// shows how many there are.
std::map<int, qvector<qstring>> &histories() {
  static std::map<int, qvector<qstring>> h;
  return h;
}

// The returned pointers lead into these buffers, so a result lasts until the next call of the same
// kind. askstr and askfile_c do not overwrite each other's.
char askstr_buffer[MAXSTR];
char askfile_buffer[MAXSTR];

}  // namespace

char *vaskstr(int hist, const char *defval, const char *format, va_list va) {
  qstring prompt = qvformat(format, va);
  std::optional<qstring> answer = text_answer("askstr", prompt, defval);
  if (!answer) return nullptr;
  // Only positive list numbers keep a history; a cancelled dialog has already returned and is not
  // recorded.
  if (hist > 0) {
    qvector<qstring> &h = histories()[hist];
    h.push_back(*answer);
    // Keeps the latest 32 answers: the 33rd pushes out the oldest.
    if (h.size() > 32) h.erase(h.begin());
  }
  // The buffer limits the returned text to MAXSTR - 1 characters, while the history keeps it
  // whole.
  qstrncpy(askstr_buffer, answer->c_str(), sizeof(askstr_buffer));
  return askstr_buffer;
}

char *askstr(int hist, const char *defval, const char *format, ...) {
  va_list va;
  va_start(va, format);
  char *r = vaskstr(hist, defval, format, va);
  va_end(va);
  return r;
}

// Returns 1 for yes, 0 for no and -1 for cancel. deflt is only logged: with no answer the result
// is -1 whatever the default.
int vaskyn_c(int deflt, const char *format, va_list va) {
  qstring prompt = qvformat(format, va);
  const char *names[] = {"cancel", "no", "yes"};
  // Reduces deflt to its sign and shifts it to an index: 5 gives 2, "yes"; 0 gives 1, "no"; -3
  // gives 0, "cancel".
  qstring dflt = names[(deflt > 0 ? 1 : deflt < 0 ? -1 : 0) + 1];
  std::optional<ui::answer_t> a = ui::take_answer(ui::dialog_kind::yesno, prompt.c_str());
  int result = -1;
  qstring shown;
  if (!a) {
    shown = cancelled_note();
  } else {
    result = a->kind == ui::answer_kind::yes ? 1 : a->kind == ui::answer_kind::no ? 0 : -1;
    shown = names[result + 1];
  }
  log_dialog("askyn", prompt, dflt, shown);
  return result;
}

int askyn_c(int deflt, const char *format, ...) {
  va_list va;
  va_start(va, format);
  int r = vaskyn_c(deflt, format, va);
  va_end(va);
  return r;
}

// addr is read for the default and written only after a typed answer parses, so a false result
// leaves it unchanged.
bool askaddr(ea_t *addr, const char *format, ...) {
  va_list va;
  va_start(va, format);
  qstring prompt = qvformat(format, va);
  va_end(va);
  qstring deflt = addr != nullptr && *addr != BADADDR ? qformat("%a", *addr) : qstring("none");
  std::optional<ui::answer_t> a = ui::take_answer(ui::dialog_kind::address, prompt.c_str());
  if (!a || a->kind == ui::answer_kind::cancel) {
    log_dialog("askaddr", prompt, deflt, a ? qstring("cancel") : cancelled_note());
    return false;
  }
  if (a->kind == ui::answer_kind::yes) {
    // Accepting the default succeeds only if there is one; *addr already holds it and needs no
    // write.
    bool has_default = addr != nullptr && *addr != BADADDR;
    log_dialog("askaddr", prompt, deflt, has_default ? "OK" : "OK (no address: cancelled)");
    return has_default;
  }
  ea_t ea = BADADDR;
  if (!atoea(a->text.c_str(), &ea)) {
    log_dialog("askaddr", prompt, deflt, ui::quoted(a->text) + " (not an address: cancelled)");
    return false;
  }
  // Logs the parsed address instead of the typed text, which shows how the answer was understood.
  log_dialog("askaddr", prompt, deflt, qformat("%a", ea));
  // A null addr still yields true; the address is then seen only in the transcript.
  if (addr != nullptr) *addr = ea;
  return true;
}

char *asktext(size_t size, char *answer, const char *defval, const char *format, ...) {
  va_list va;
  va_start(va, format);
  qstring prompt = qvformat(format, va);
  va_end(va);
  std::optional<qstring> text = text_answer("asktext", prompt, defval);
  // The dialog has been answered and logged by now, even when there is no buffer to fill.
  if (!text || answer == nullptr || size == 0) return nullptr;
  if (text->size() >= size)
    ui::write_entry('#',
                    qformat("asktext: the answer is cut to %u characters", unsigned(size - 1)));
  // The terminator needs one place: with size 10, a text of 10 characters is noted above and cut
  // to 9.
  qstrncpy(answer, text->c_str(), size);
  return answer;
}

char *askfile_c(int savefile, const char *defval, const char *format, ...) {
  va_list va;
  va_start(va, format);
  qstring prompt = qvformat(format, va);
  va_end(va);
  // Accepting a default such as "*.gdl" is logged as OK, yet the caller gets nullptr, the same as
  // for a cancel.
  std::optional<qstring> name =
      text_answer(savefile ? "askfile save" : "askfile open", prompt, defval);
  // A pattern ("*.gdl") filters what the dialog lists; it names no file.
  if (!name || name->empty() || name->find_first_of("*?") != qstring::npos) return nullptr;
  qstrncpy(askfile_buffer, name->c_str(), sizeof(askfile_buffer));
  return askfile_buffer;
}
