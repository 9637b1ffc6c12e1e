// The terminal for a person: line editing, a history kept across sessions and completion of
// command names, by the BSD line editor library (readline's interface).
#pragma once
#include "pro.hpp"

namespace qhost {

class line_editor {
 public:
  // `words` are what the first word of a line completes to.
  explicit line_editor(qvector<qstring> words);
  ~line_editor();
  line_editor(const line_editor &) = delete;
  line_editor &operator=(const line_editor &) = delete;
  // Shows the prompt and reads a line; false at the end of input. A line that is not blank
  // joins the history when `remember`.
  bool read(const char *prompt, qstring *line, bool remember);

 private:
  qstring history_path_;
};

}  // namespace qhost
