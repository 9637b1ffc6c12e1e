// qhost: opens databases, loads the plug-in as a host does and plays a user's session, from a
// script (qhost FILE.qs) or from the terminal (qhost).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session.hpp"

namespace {

void usage() { fprintf(stderr, "usage: qhost [--plugin PATH] [--deterministic] [SCRIPT.qs]\n"); }

// libquillon.so next to the qhost executable.
qstring default_plugin_path() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "libquillon.so";
  self[n] = '\0';
  char *slash = strrchr(self, '/');
  if (slash != nullptr) slash[1] = '\0';
  return qstring(self) + "libquillon.so";
}

}  // namespace

int main(int argc, char **argv) {
  qhost::session_options options;
  options.plugin_path = default_plugin_path();
  const char *script = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--plugin") == 0 && i + 1 < argc) {
      options.plugin_path = argv[++i];
    } else if (strcmp(argv[i], "--deterministic") == 0) {
      options.deterministic = true;
    } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      usage();
      return 0;
    } else if (argv[i][0] == '-' || script != nullptr) {
      usage();
      return 2;
    } else {
      script = argv[i];
    }
  }
  qhost::session s(options);
  return script != nullptr ? s.run_file(script) : s.run_interactive();
}
