#include "line_editor.hpp"

#include <editline/readline.h>

#include <cstdlib>
#include <cstring>

namespace qhost {
namespace {

constexpr int history_size = 1000;

// The library calls back without a context: the one editor's words live here.
qvector<qstring> completion_words;

char *next_completion(const char *text, int state) {
  static size_t next = 0;
  if (state == 0) next = 0;
  size_t n = strlen(text);
  while (next < completion_words.size()) {
    const qstring &w = completion_words[next++];
    if (w.compare(0, n, text) == 0) return strdup(w.c_str());
  }
  return nullptr;
}

// Only a line's first word is a command name; later words are left to the file name
// completion the library offers.
char **complete(const char *text, int start, int) {
  if (start != 0) return nullptr;
  rl_attempted_completion_over = 1;
  return rl_completion_matches(text, next_completion);
}

qstring history_file() {
  const char *home = getenv("HOME");
  return home != nullptr && *home != '\0' ? qstring(home) + "/.qhost_history" : qstring();
}

}  // namespace

line_editor::line_editor(qvector<qstring> words) : history_path_(history_file()) {
  completion_words = std::move(words);
  rl_readline_name = "qhost";
  // The editing goes to the terminal's error stream, so a transcript sent to a file stays
  // free of prompts and echoes.
  rl_outstream = stderr;
  rl_attempted_completion_function = complete;
  using_history();
  stifle_history(history_size);
  if (!history_path_.empty()) read_history(history_path_.c_str());
}

line_editor::~line_editor() {
  if (!history_path_.empty()) write_history(history_path_.c_str());
  rl_attempted_completion_function = nullptr;
  completion_words.clear();
}

bool line_editor::read(const char *prompt, qstring *line, bool remember) {
  char *text = readline(prompt);
  if (text == nullptr) return false;
  *line = text;
  free(text);
  if (remember && line->find_first_not_of(" \t") != qstring::npos) {
    add_history(line->c_str());
    // Kept at once: a terminal closed under the session ends it without a goodbye.
    if (!history_path_.empty()) write_history(history_path_.c_str());
  }
  return true;
}

}  // namespace qhost
