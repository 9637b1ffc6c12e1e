// Texts the plug-in hands to the host's dialogs are in the Windows code page (1252), as on the
// host the plug-in was written for ("Scanning functions" ends in its ellipsis 0x85). The
// transcript is UTF-8: such a text is shown through this conversion.
#pragma once
#include "pro.hpp"

namespace ui {

// `text` itself when it is valid UTF-8 (ASCII included), else read as Windows-1252.
qstring display_text(const char *text);

}  // namespace ui
