// Readable rendering of colour tags for the transcript: COLOR_ON c ... COLOR_OFF c becomes
// "{name:...}" with a short colour name; item anchors are left out.
#pragma once
#include "kernwin.hpp"

namespace ui {

const char *color_name(color_t c);  // nullptr for codes without a name
qstring render_tags(const char *line);

}  // namespace ui
