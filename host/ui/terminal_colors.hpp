// Colour tags shown on a terminal: each colour of the host's palette as the terminal colour
// nearest to what IDA's default scheme paints it (numbers and strings green, comments blue,
// library names cyan, imports magenta, errors red, the navy of ordinary text left to the
// terminal's own foreground). Item anchors are invisible.
#pragma once
#include "kernwin.hpp"

namespace ui {

// The visible text of a tagged line with terminal escape sequences for its colours; the line
// ends with the terminal's colours restored.
qstring terminal_colored(const char *line);

}  // namespace ui
