// The keys a pseudocode view handles itself when no callback takes them: Y (the type of a
// variable, the function's prototype) and N (a variable's name), their refusals, and their
// results across decompiling again and a save and a reopen.
#include <cstdio>

#include "decompiler_fixture.hpp"
#include "support/unique_temp_path.hpp"
#include "ui/scripted_user.hpp"
#include "ui/transcript.hpp"
#include "ui/viewer_driver.hpp"

namespace {

// The tests find their cursor positions by searching this text. Each of "v3;", "a2)", "f(" and
// "4)" occurs in it once, so "v3;" lands on the declaration and "a2)" on the prototype's second
// argument.
const char *const source = R"(int __cdecl f(int a1, int a2)
{
  int v3; // eax

  v3 = *(_DWORD *)(a1 + 4);
  return v3 + a2;
}
)";

// Returning 1 claims the key, so the view's own handling of Y and N is passed over. Other events
// get 0 and take their normal course.
int idaapi consume_every_key(void *, hexrays_event_t event, va_list) {
  return event == hxe_keyboard ? 1 : 0;
}

class ViewKeysTest : public DecompilerTest {
 protected:
  ea_t func_ea = BADADDR;
  vdui_t *vu = nullptr;
  std::string shown;

  void SetUp() override {
    DecompilerTest::SetUp();
    func_ea = add_function("f", source);
    vu = open_pseudocode(func_ea, -1);
    ASSERT_NE(vu, nullptr);
    // The sink captures this, so TearDown must reset it before the fixture goes. It is set after
    // the view opens, so shown holds only what is printed from then on.
    ui::set_transcript_sink([this](const char *t, size_t n) { shown.append(t, n); });
  }
  void TearDown() override {
    ui::reset_transcript_sink();
    ui::clear_answers();
    while (TForm *form = find_tform("Pseudocode-A")) close_tform(form, 0);
    DecompilerTest::TearDown();
  }
  // Puts the keyboard cursor on `text`, queues the answer (nullptr: cancel) and presses key.
  bool press(const char *text, int key, const char *answer, int shift = 0) {
    // The cursor check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value; a failed move is reported and the key is still pressed.
    qstring error;
    EXPECT_TRUE(ui::move_to_text(vu->ct, false, text, 1, &error)) << text << ": " << error;
    ui::answer_t a;
    if (answer != nullptr) {
      a.kind = ui::answer_kind::text;
      a.text = answer;
    }
    // The answer must be queued before the key, since the prompt is served while press_key runs. A
    // key the view leaves alone asks nothing, and its answer stays queued until clear_answers.
    ui::queue_answer(a);
    return ui::press_key(vu->ct, key, shift);
  }
  std::string text() { return plain_text(vu->cfunc.get()); }
};

// The cases run in order on one view and build on each other: the fourth declares a prototype
// whose names p and n replace a1 and the count entered by the third.
TEST_F(ViewKeysTest, TypeRenameAndPrototype) {
  struct key_case {
    const char *cursor;
    int key;
    const char *answer;
    const char *expect_line;  // a line of the pseudocode afterwards
  } cases[] = {
      {"v3;", 'Y', "struct S *v3", "  struct S *v3; // eax"},
      {"v3;", 'Y', "Inner *", "  Inner *v3; // eax"},  // the type alone declares the variable
      {"a2)", 'N', "count", "int __cdecl f(int a1, int count)"},
      {"f(", 'Y', "int __cdecl f(struct S *p, int n)", "int __cdecl f(struct S *p, int n)"},
  };
  for (const key_case &c : cases) {
    SCOPED_TRACE(c.answer);
    shown.clear();
    EXPECT_TRUE(press(c.cursor, c.key, c.answer));
    EXPECT_NE(text().find(c.expect_line), std::string::npos) << text();
    EXPECT_NE(
        shown.find(c.key == 'N' ? "Please enter a new name" : "Please enter the type declaration"),
        std::string::npos)
        << shown;
  }
  // What the keys set is the function's: it survives decompiling again, saving and reopening.
  std::string expected = text();
  EXPECT_EQ(plain_text(decompile_at(func_ea).get()), expected);
  std::string path = unique_temp_path("view_keys.qdb");
  qstring error;
  ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
  // From here on vu must not be used. TearDown still works because it looks the window up by its
  // title and finds none.
  close_tform(vu->form, 0);
  close_database();
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  cfuncptr_t reopened = decompile(get_func(get_name_ea(BADADDR, "f")));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(plain_text(reopened.get()), expected);
  std::remove(path.c_str());
}

// The view stays open through all cases, so each refusal is compared with the one text taken at
// the start. The two cancelled cases expect an empty message, which is found in any output; for
// them the unchanged text is the test.
TEST_F(ViewKeysTest, RefusalsChangeNothing) {
  struct refusal_case {
    const char *what;
    const char *cursor;
    int key;
    const char *answer;  // nullptr: the user cancels
    const char *message;
  } cases[] = {
      {"garbled declaration", "v3;", 'Y', "struct S *(", "Bad declaration"},
      {"unknown type", "v3;", 'Y', "Nothing *v3", "unknown type name 'Nothing'"},
      {"too big for a register", "v3;", 'Y', "struct S v3", "does not fit the variable v3"},
      {"no prototype", "f(", 'Y', "int f", "is no function prototype"},
      {"cancelled type", "v3;", 'Y', nullptr, ""},
      {"name taken", "v3;", 'N', "a1", "taken by another variable"},
      {"no identifier", "v3;", 'N', "two words", "Bad name: two words"},
      {"cancelled name", "v3;", 'N', nullptr, ""},
  };
  std::string before = text();
  for (const refusal_case &c : cases) {
    SCOPED_TRACE(c.what);
    shown.clear();
    EXPECT_TRUE(press(c.cursor, c.key, c.answer)) << "the key is the view's";
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    EXPECT_EQ(text(), before);
  }
}

TEST_F(ViewKeysTest, LeftAloneOutsideVariablesWithModifiersOrWhenACallbackTookThem) {
  std::string before = text();
  EXPECT_FALSE(press("4)", 'Y', "int x")) << "a number is no variable";
  EXPECT_FALSE(press("4)", 'N', "x"));
  EXPECT_FALSE(press("v3;", 'Y', "char *v3", 1)) << "shift held";
  // The three presses above were not taken, so their answers are still queued; left there, they
  // would be served to a later prompt.
  ui::clear_answers();
  ASSERT_TRUE(install_hexrays_callback(consume_every_key, nullptr));
  EXPECT_TRUE(press("v3;", 'N', "taken_by_callback"));
  // The result is the number of registrations removed, here the single one installed above.
  EXPECT_EQ(remove_hexrays_callback(consume_every_key, nullptr), 1);
  ui::clear_answers();
  EXPECT_EQ(text(), before);
}

}  // namespace
