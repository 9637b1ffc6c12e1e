// Pseudocode views close with the database they show: closing it, starting a new one or
// opening another file closes them while that database is still the current one, and a
// file that fails to open leaves them as they were.
#include <cstdio>
#include <functional>
#include <string>

#include "decompiler_fixture.hpp"
#include "funcs.hpp"
#include "support/unique_temp_path.hpp"

namespace {

// What the callback saw of the database when a view closed.
struct close_log {
  int closed = 0;
  size_t functions_then = 0;
};

int idaapi log_close(void *ud, hexrays_event_t event, va_list) {
  if (event == hxe_close_pseudocode) {
    auto *log = static_cast<close_log *>(ud);
    ++log->closed;
    log->functions_then = get_func_qty();
  }
  return 0;
}

class ViewsCloseTest : public DecompilerTest {
 protected:
  void SetUp() override {
    DecompilerTest::SetUp();
    path_ = unique_temp_path("views_close.qdb");
    f_ea_ = add_function("f", "int __cdecl f(int a1)\n{\n  return a1;\n}\n");
    qstring error;
    ASSERT_TRUE(save_database(path_.c_str(), &error)) << error;
    // Not in the saved file: tells the database the views showed from the file's.
    g_ea_ = add_function("g", "void __cdecl g()\n{\n}\n");
    ASSERT_TRUE(install_hexrays_callback(log_close, &log_));
  }
  void TearDown() override {
    remove_hexrays_callback(log_close, &log_);
    DecompilerTest::TearDown();
    std::remove(path_.c_str());
  }
  void open_two_views() {
    ASSERT_NE(open_pseudocode(f_ea_, -1), nullptr);
    ASSERT_NE(open_pseudocode(g_ea_, 1), nullptr);
    ASSERT_NE(find_tform("Pseudocode-B"), nullptr);
  }

  std::string path_;
  ea_t f_ea_ = BADADDR, g_ea_ = BADADDR;
  close_log log_;
};

struct replacement_case {
  const char *what;
  std::function<void(const std::string &path)> replace;
};

TEST_F(ViewsCloseTest, ReplacingTheDatabaseClosesItsViewsFirst) {
  const replacement_case cases[] = {
      {"close_database", [](const std::string &) { close_database(); }},
      {"new_database", [](const std::string &) { new_database(); }},
      {"open_database",
       [](const std::string &path) {
         qstring error;
         EXPECT_TRUE(open_database(path.c_str(), &error)) << error;
       }},
  };
  for (const replacement_case &c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) {  // the database the views show again
      TearDown();
      SetUp();
    }
    log_ = close_log();
    open_two_views();
    c.replace(path_);
    EXPECT_EQ(log_.closed, 2) << "every view hears it closes";
    EXPECT_EQ(log_.functions_then, 2u) << "the views close while their database is current";
    EXPECT_EQ(find_tform("Pseudocode-A"), nullptr);
    EXPECT_EQ(find_tform("Pseudocode-B"), nullptr);
    EXPECT_EQ(get_current_tform(), nullptr);
  }
}

TEST_F(ViewsCloseTest, AFileThatFailsToOpenLeavesTheViews) {
  open_two_views();
  std::string bad = unique_temp_path("views_close_bad.qdb");
  std::FILE *f = std::fopen(bad.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("{ \"version\": ", f);
  std::fclose(f);
  qstring error;
  EXPECT_FALSE(open_database(bad.c_str(), &error));
  std::remove(bad.c_str());
  EXPECT_EQ(log_.closed, 0);
  EXPECT_NE(find_tform("Pseudocode-A"), nullptr);
  EXPECT_NE(find_tform("Pseudocode-B"), nullptr);
  EXPECT_EQ(get_func_qty(), 2u);
  close_database();
  EXPECT_EQ(log_.closed, 2);
}

}  // namespace
