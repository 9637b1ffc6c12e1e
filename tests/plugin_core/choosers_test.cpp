// The shared choosers: their columns and rows as the host shows them, the pick they keep, and
// opening the picked function.
#include <gtest/gtest.h>

#include "core/choosers.hpp"
#include "temp_database.hpp"
#include "ui/scripted_user.hpp"
#include "ui/transcript.hpp"

namespace {

// The two functions differ where their rows should: the first has a mangled name and a repeatable
// comment, the second a plain name and no comment. The first is also the one opened as pseudocode,
// so it carries body lines.
const char *const chooser_database = R"qdb({
  "format": "quillon-database",
  "version": 1,
  "info": {"processor": "metapc", "entry": "0x401000", "size_i": 4, "defalign": 0},
  "segments": [
    {"name": ".text", "start": "0x401000", "end": "0x401100", "class": "CODE", "perm": "rx"}
  ],
  "items": [
    {"ea": "0x401000", "kind": "code", "size": 16},
    {"ea": "0x401010", "kind": "code", "size": 16}
  ],
  "functions": [
    {"start": "0x401000", "end": "0x401010", "name": "_ZN5Shape4areaEv",
     "prototype": "int __cdecl _ZN5Shape4areaEv(int a1)",
     "repeatable_comment": "width times height",
     "pseudocode": ["int __cdecl _ZN5Shape4areaEv(int a1)", "{", "  return a1;", "}"]},
    {"start": "0x401010", "end": "0x401020", "name": "plain",
     "prototype": "int __cdecl plain(int a1)"}
  ],
  "structures": [
    {"name": "First", "members": [{"name": "a", "offset": 0, "type": "int a"}]},
    {"name": "Second", "members": [{"name": "b", "offset": 0, "type": "int b"}]}
  ]
})qdb";

class ChoosersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qstring error;
    ASSERT_TRUE(file_.open(chooser_database, &error)) << error;
    // Queued answers and the sink are kept outside the fixture, so leftovers from an earlier test
    // could reach this one. The sink lambda holds this, which is why TearDown removes it before
    // the fixture is destroyed.
    ui::clear_answers();
    ui::set_transcript_sink([this](const char *text, size_t len) { shown_.append(text, len); });
  }
  void TearDown() override {
    ui::reset_transcript_sink();
    ui::clear_answers();
    close_database();
  }
  // Call this before show(), which takes the queued answer as the user's choice. A text that does
  // not parse fails the test here and queues nothing.
  static void answer(const char *text) {
    qstring error;
    auto a = ui::parse_answer(text, false, &error);
    ASSERT_TRUE(a.has_value()) << error;
    ui::queue_answer(*a);
  }
  bool shown(const char *text) const { return shown_.find(text) != qstring::npos; }

  temp_database_file file_;
  qstring shown_;
};

TEST_F(ChoosersTest, FunctionRowsShowAddressDemangledNameAndRepeatableComment) {
  func_chooser_t chooser;
  chooser.funcs = {0x401000, 0x401010};
  answer("pick 2");
  EXPECT_EQ(chooser.show("functions"), 2);
  EXPECT_EQ(chooser.picked, 2);
  EXPECT_TRUE(shown("Address (8, hex) | Function name (32) | Comment (32)")) << shown_;
  EXPECT_TRUE(shown("00401000 | Shape::area()") && shown("| width times height")) << shown_;
  EXPECT_TRUE(shown("00401010 | plain")) << shown_;
}

TEST_F(ChoosersTest, CancelledChooserPicksNothingAndOpensNothing) {
  func_chooser_t chooser;
  chooser.funcs = {0x401000};
  answer("cancel");
  EXPECT_EQ(chooser.show("functions"), 0);
  // After a cancel there is no row to open, so the transcript must not mention a pseudocode view.
  chooser.open_picked();
  EXPECT_FALSE(shown("Pseudocode-A")) << shown_;
}

TEST_F(ChoosersTest, PickedFunctionOpensInPseudocode) {
  func_chooser_t chooser;
  chooser.funcs = {0x401000};
  answer("pick 1");
  ASSERT_EQ(chooser.show("functions"), 1);
  chooser.open_picked();
  TForm *form = find_tform("Pseudocode-A");
  ASSERT_NE(form, nullptr) << shown_;
  vdui_t *vu = get_tform_vdui(form);
  ASSERT_NE(vu, nullptr);
  EXPECT_EQ(vu->cfunc->entry_ea, 0x401000u);
}

TEST_F(ChoosersTest, StructureRowsAreNamesAndEmptyForDeletedOnes) {
  struc_chooser_t chooser;
  tid_t first = get_struc_id("First");
  tid_t second = get_struc_id("Second");
  ASSERT_NE(first, BADADDR);
  chooser.strucs = {first, second};
  // The deletion comes after the id went into strucs, so row 2 holds an id with no structure
  // behind it. The row stays, with empty text, and row numbers still match positions in strucs.
  ASSERT_TRUE(del_struc(get_struc(second)));
  answer("pick 1");
  // The 20 comes back as the column width in the header, "type (20)".
  EXPECT_EQ(chooser.show("structures", 20), 1);
  EXPECT_EQ(chooser.picked, 1);
  EXPECT_TRUE(shown("type (20)")) << shown_;
  EXPECT_TRUE(shown("  1 | First\n")) << shown_;
  EXPECT_TRUE(shown("  2 |\n")) << shown_;
}

}  // namespace
