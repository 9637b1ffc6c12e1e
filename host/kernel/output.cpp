// The message sink of the kernel.
#include "kernel/output.hpp"

#include <cstdio>

namespace {
void print_to_stdout(const char *text) {
  std::fputs(text, stdout);
  // Flushed so that a message shows at once even when stdout is buffered.
  std::fflush(stdout);
}
// Never null: set_output_sink puts the default in its place.
void (*current_sink)(const char *) = print_to_stdout;
}  // namespace

void host_print(const char *text) {
  if (text != nullptr) current_sink(text);
}

void set_output_sink(void (*sink)(const char *text)) {
  current_sink = sink != nullptr ? sink : print_to_stdout;
}
