// The sample program prints its twelve lines and returns 0, whatever its command line: the
// build of this tree and the committed build that the sessions import.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Runs two builds of the sample program through the shell, each with five argument lists, and
// compares standard output and exit code with one expected result.
const char *const EXPECTED = "4\n44\n444\n"
                             "destruct four\ndestruct three\ndestruct two\ndestruct one\n"
                             "destruct one\ndestruct two\ndestruct one\n"
                             "5\n5\n";

struct run_result {
  std::string out;
  int status = -1;
};

run_result run(const std::string &command) {
  run_result r;
  FILE *p = popen(command.c_str(), "r");
  // A pipe that cannot be opened leaves status at -1, which the caller's WIFEXITED check turns
  // into a failure.
  if (!p) return r;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
  // This is a wait status, not an exit code, so it has to go through WIFEXITED and WEXITSTATUS.
  r.status = pclose(p);
  return r;
}

TEST(DispatchDemo, PrintsTheTwelveLinesWhateverTheCommandLine) {
  const char *programs[] = {QUILLON_BINARY_DIR "/sample/dispatch_demo",
                            QUILLON_SOURCE_DIR "/sample/dispatch_demo.elf"};
  const char *argument_lists[] = {"", " a b c", " --help", " -v 1 2 3 4 5 6 7 8 9 10",
                                  " 'with spaces' '' x"};
  for (const char *program : programs)
    for (const char *args : argument_lists) {
      SCOPED_TRACE(std::string(program) + args);
      // Only the program path is quoted here; the shell splits the arguments, so the last list
      // passes three, the second of them empty.
      run_result r = run(std::string("'") + program + "'" + args + " </dev/null");
      EXPECT_EQ(r.out, EXPECTED);
      ASSERT_TRUE(WIFEXITED(r.status));
      EXPECT_EQ(WEXITSTATUS(r.status), 0);
    }
}

}  // namespace
