// The output window and the message boxes, as the host side sees them.
#pragma once
#include "pro.hpp"

namespace ui {

// Installs the output window as the kernel's output sink (its messages go to the transcript).
void install_output_window();
// What a fatal error (error, interr, nomem) does after it is shown: by default the process
// ends with status 3 after the transcript is flushed; qhost ends its session that way too.
using fatal_handler_t = void (*)(const char *text);
void set_fatal_handler(fatal_handler_t handler);
[[noreturn]] void fatal(const char *text);

// The wait box's text, empty when hidden.
const qstring &wait_box_text();

}  // namespace ui
