// qhost as a process: what it reads from a script file or piped standard input, line by line,
// and how a session ends when an expected error does not come.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/unique_temp_path.hpp"

namespace {

using namespace std::string_literals;

struct run_result {
  int status = -1;
  std::string output;  // standard output and standard error together
};

class ShellInputTest : public ::testing::Test {
 protected:
  ~ShellInputTest() override {
    for (const std::string &p : made) std::remove(p.c_str());
  }

  std::string file_with(const char *stem, const std::string &bytes) {
    std::string path = unique_temp_path(stem);
    std::ofstream(path, std::ios::binary) << bytes;
    made.push_back(path);
    return path;
  }

  // qhost with the plug-in at `plugin` ("" none), given a script file (as_script) or the same
  // text on its input.
  run_result run(const std::string &text, bool as_script, const std::string &plugin = "") {
    std::string input = file_with("input.qs", text);
    std::string output = unique_temp_path("output.txt");
    made.push_back(output);
    std::string command = std::string(QUILLON_BINARY_DIR) + "/qhost --plugin '" + plugin +
                          "' --deterministic " + (as_script ? input : "< " + input) + " > " +
                          output + " 2>&1";
    run_result r;
    int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(output, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    r.output = all.str();
    return r;
  }

  std::vector<std::string> made;
};

// A command at the end of a long comment is part of the comment, however long the line: it
// must never run as a command of its own.
TEST_F(ShellInputTest, ALongLineIsOneLine) {
  for (size_t length : {8189u, 8190u, 8191u, 8192u, 100000u}) {
    std::string line = "# " + std::string(length, 'x') + "windows\n";
    for (bool as_script : {false, true}) {
      run_result r = run(line + "decompiler off\n", as_script);
      EXPECT_EQ(r.status, 0) << length << (as_script ? " script" : " input") << "\n" << r.output;
      EXPECT_EQ(r.output.find("no windows"), std::string::npos)
          << length << (as_script ? " script" : " input") << ": the hidden command ran";
      EXPECT_EQ(r.output.find("line too long"), std::string::npos) << r.output;
    }
  }
  // And a long command is read whole: its string ends on the same line.
  std::string name(20000, 'n');
  run_result r = run("netnode \"" + name + "\"\n", true);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("no database is open"), std::string::npos) << r.output.substr(0, 200);
}

// A dialog's answer typed on standard input is a whole line too: its end is not the answer to
// the next dialog.
TEST_F(ShellInputTest, ALongAnswerIsOneAnswer) {
  std::string answer = std::string(5000, 'a') + "no";
  std::string input = "open " QUILLON_SOURCE_DIR "/sample/sample.qdb\nidc test_prompts 1\n" +
                      answer + "\nyes\ncancel\ncancel\ncancel\ncancel\n";
  run_result r = run(input, false, QUILLON_BINARY_DIR "/libqhost_test_plugin.so");
  EXPECT_EQ(r.status, 0) << r.output.substr(0, 2000);
  EXPECT_NE(r.output.find("-> \"" + answer + "\""), std::string::npos) << "the whole line answers";
  EXPECT_NE(r.output.find("askyn: 1"), std::string::npos)
      << "the next line answers the next dialog";
  EXPECT_EQ(r.output.find("does not fit"), std::string::npos) << r.output.substr(0, 2000);
}

TEST_F(ShellInputTest, ANulByteInALineIsReportedAsSuch) {
  std::string text = "windows\nwin\0dows\nwindows\n"s;
  run_result script = run(text, true);
  EXPECT_EQ(script.status, 1);
  EXPECT_NE(script.output.find("input.qs:2: the line holds a NUL byte"), std::string::npos)
      << script.output;
  // On standard input the session reports it and goes on with the next line.
  run_result input = run(text, false);
  EXPECT_EQ(input.status, 0);
  EXPECT_NE(input.output.find("<stdin>:2: the line holds a NUL byte"), std::string::npos)
      << input.output;
  EXPECT_NE(input.output.find("> windows\n= no windows\n", input.output.find("NUL")),
            std::string::npos)
      << input.output;
  // expect-error takes it like any failure of the next line.
  run_result expected = run("expect-error \"NUL byte\"\nwin\0dows\n"s, true);
  EXPECT_EQ(expected.status, 0) << expected.output;
  EXPECT_NE(expected.output.find("! expected error: the line holds a NUL byte"), std::string::npos)
      << expected.output;
}

TEST_F(ShellInputTest, AnExpectationNotMetIsASessionError) {
  struct {
    const char *what;
    const char *script;
    const char *message;
  } cases[] = {
      {"the command succeeds", "expect-error \"no window\"\nwindows\n",
       "input.qs:2: the command did not fail; expected an error containing \"no window\""},
      {"it fails otherwise", "expect-error \"no window\"\nstructs\n",
       "input.qs:2: the error was 'no database is open', not one containing \"no window\""},
      {"nothing follows", "expect-error \"no window\"\n# only a comment\n\n",
       "input.qs:4: expect-error is not followed by a command"},
      {"an empty text would match anything", "expect-error \"\"\n",
       "input.qs:1: the expected error text is empty"},
  };
  for (const auto &c : cases) {
    run_result r = run(c.script, true);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
  }
  // The session goes on after an error that came as expected, and the expectation is used up.
  run_result r = run("expect-error \"no database\"\nstructs\nstructs\n", true);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("input.qs:3: no database is open"), std::string::npos) << r.output;
}

}  // namespace
