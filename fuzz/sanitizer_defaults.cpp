// The address sanitizer's defaults for every fuzz target, which ASAN_OPTIONS still overrides.
// A fuzzer's run frees what it allocated within milliseconds, so a quarantine of 64 MB (the
// default is 256 MB) still holds every block a run freed while the run goes on, and a
// use after free is caught as before; the smaller quarantine keeps fewer pages touched and
// the process a quarter of the size, which lets more fuzzers share the machine. Ten frames of
// the stack where a block was allocated and freed place a fault as well as thirty do, and
// unwinding fewer frames at every allocation of the parsers' deep recursion is cheaper.
// Leak detection stays on.
extern "C" const char *__asan_default_options() {
  return "quarantine_size_mb=64:malloc_context_size=10";
}
