// qhost for a person at a terminal: run on a pseudo-terminal, it edits lines, completes
// command names and shows views in the terminal's colours; its history outlives the session.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/unique_temp_path.hpp"

namespace {

void type(int terminal, const std::string &keys) {
  for (size_t done = 0; done < keys.size();) {
    ssize_t n = write(terminal, keys.data() + done, keys.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// What the terminal shows next; false when nothing comes within `ms` or the shell is gone.
bool read_more(int terminal, std::string *seen, int ms) {
  pollfd p{terminal, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char buf[4096];
  ssize_t n = read(terminal, buf, sizeof(buf));
  if (n <= 0) return false;
  seen->append(buf, size_t(n));
  return true;
}

// Reads until `until` appears after `from`, or to the end (a hung shell ends the reading
// after ten seconds of silence, not the test run).
void read_screen(int terminal, std::string *seen, size_t from, const std::string &until) {
  while (until.empty() || seen->find(until, from) == std::string::npos)
    if (!read_more(terminal, seen, 10000)) return;
}

// Everything qhost shows on its terminal while a person types `lines` (each answered by the
// next prompt) and then ends the session with Ctrl-D.
std::string run_on_terminal(const std::vector<std::string> &lines, const std::string &home) {
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("TERM", "xterm", 1);
    std::string qhost = std::string(QUILLON_BINARY_DIR) + "/qhost";
    std::string plugin = std::string(QUILLON_BINARY_DIR) + "/libquillon.so";
    if (chdir(QUILLON_SOURCE_DIR) != 0) _exit(126);
    execl(qhost.c_str(), qhost.c_str(), "--plugin", plugin.c_str(), "--deterministic", nullptr);
    _exit(127);
  }
  std::string seen;
  if (pid < 0) return seen;
  const std::string prompt = "qhost> ";
  read_screen(terminal, &seen, 0, prompt);
  for (const std::string &line : lines) {
    size_t from = seen.size();
    type(terminal, line);
    read_screen(terminal, &seen, from, prompt);
  }
  // Ctrl-D ends the session once the editor reads the terminal raw; typed while the prompt is
  // still being set up it would be the line discipline's end of file, which the editor does
  // not take for its own. A moment of quiet tells the editor waits.
  while (read_more(terminal, &seen, 200)) {}
  type(terminal, "\x04");
  read_screen(terminal, &seen, seen.size(), "");
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  return seen;
}

TEST(Terminal, ViewsInColourCompletionAndHistory) {
  std::string home = unique_temp_path("home");
  ASSERT_EQ(system(("mkdir -p " + home).c_str()), 0);
  std::string seen = run_on_terminal({"open sample/sample.qdb\n", "decompile shape_init\n",
                                      "wind\t\n", "show\n", "pseudocode tags\n"},
                                     home);
  // Numbers green, keywords blue, as IDA paints them; the plain default is coloured here.
  EXPECT_NE(seen.find("\x1B[0;32m4\x1B[0m"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\x1B[0;34mreturn\x1B[0m a1;"), std::string::npos) << seen;
  // The tags are spelled out only when asked for: show is coloured here too.
  EXPECT_NE(seen.find("{kw:return} {loc:a1}{sym:;}"), std::string::npos) << seen;
  EXPECT_GT(seen.find("{kw:"), seen.find("pseudocode tags")) << seen;
  // Tab completed "wind" to the one command it starts: the windows list came.
  EXPECT_NE(seen.find("= \"Pseudocode-A\" (custom viewer) focused"), std::string::npos) << seen;
  // The person sees what they typed; the transcript does not echo it again.
  EXPECT_NE(seen.find("qhost> open sample/sample.qdb"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("\n> open sample/sample.qdb"), std::string::npos) << seen;
  std::ifstream history(home + "/.qhost_history");
  std::stringstream kept;
  kept << history.rdbuf();
  EXPECT_NE(kept.str().find("decompile"), std::string::npos) << kept.str();
  EXPECT_NE(kept.str().find("windows"), std::string::npos) << "the completed line is kept";
  ASSERT_EQ(system(("rm -rf " + home).c_str()), 0);
}

}  // namespace
