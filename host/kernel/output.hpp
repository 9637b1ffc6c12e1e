// Where the kernel and the type system print their messages. The user interface installs its
// output window as the sink; until then messages go to stdout.
#pragma once

void host_print(const char *text);
// nullptr restores the default sink (stdout).
void set_output_sink(void (*sink)(const char *text));
