// Lines of a script, of piped standard input or of a dialog's answer, read whole: a line is
// what lies between two line ends however long it is, so the end of a long line is never taken
// for a command or the next answer.
#pragma once
#include <cstdio>

#include "pro.hpp"

namespace ui {

// The next line of `f` without its line end (a CR before the LF goes too; NUL bytes stay, for
// the parser to refuse); false at the end of input or on a read error (ferror tells).
bool read_whole_line(FILE *f, qstring *line);

}  // namespace ui
