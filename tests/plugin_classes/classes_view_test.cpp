// The Classes view as the host drives it: one view at a time, Delete on a class's last
// function, the hint of a class further down the list, and the view's state gone with its
// form.
#include "classes/classes_view.hpp"

#include "classes_fixture.hpp"
#include "ui/viewer_driver.hpp"
#include "ui/viewer_render.hpp"

namespace {

constexpr ea_t F1 = TEXT_START, F2 = TEXT_START + 0x10;

class classes_view_test : public class_store_fixture {
 protected:
  void SetUp() override {
    class_store_fixture::SetUp();
    function(F1, "f1");
    function(F2, "f2");
  }
  void TearDown() override {
    if (TForm *form = find_tform("Classes"); form != nullptr) close_tform(form, 0);
    class_store_fixture::TearDown();
  }
  static TCustomControl *open_view() {
    EXPECT_TRUE(open_classes_view(nullptr));
    TForm *form = find_tform("Classes");
    EXPECT_NE(form, nullptr);
    switchto_tform(form, true);
    return get_current_viewer();
  }
  static std::vector<std::string> lines(TCustomControl *viewer) {
    std::vector<std::string> out;
    for (const ui::rendered_line_t &l : ui::render_viewer(viewer).lines)
      out.push_back(tag_remove(l.text.c_str()));
    return out;
  }
};

}  // namespace

TEST_F(classes_view_test, delete_on_the_last_function_leaves_the_two_lines) {
  class_info_t *one = make_class("one", BADADDR, {F1});
  make_class("two", BADADDR, {F2});
  TCustomControl *viewer = open_view();
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(lines(viewer).size(), 6u);
  qstring error;
  ASSERT_TRUE(ui::move_to_line(viewer, false, 2, 0, &error)) << error;
  EXPECT_TRUE(ui::press_key(viewer, VK_DELETE, 0));
  EXPECT_EQ(lines(viewer), (std::vector<std::string>{"class one", "no virtual table", "class two",
                                                     "no virtual table", "int __cdecl f2()"}));
  EXPECT_TRUE(one->functions.empty());
  // Stored at once: a new run reads the class without it.
  reset_classes();
  open_classes_node();
  ASSERT_NE(find_class(get_struc_id("one")), nullptr);
  EXPECT_TRUE(find_class(get_struc_id("one"))->functions.empty());
  // Not on a function line, Delete is left to the host.
  ASSERT_TRUE(ui::move_to_line(viewer, false, 1, 0, &error)) << error;
  EXPECT_FALSE(ui::press_key(viewer, VK_DELETE, 0));
}

TEST_F(classes_view_test, the_hint_names_the_class_position) {
  for (const char *name : {"a", "b", "c", "d"}) make_class(name, BADADDR, {F1});
  TCustomControl *viewer = open_view();
  ASSERT_NE(viewer, nullptr);
  qstring hint, error;
  int important = 0;
  // The lines of d, the class at list position 3: its class, table and function lines.
  for (int line : {9, 10, 11}) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(ui::hint_at(viewer, line, &hint, &important, &error)) << error;
    EXPECT_EQ(hint, "Hint for line 3");
    EXPECT_EQ(important, 1);
  }
}

TEST_F(classes_view_test, one_view_at_a_time_and_its_state_goes_with_its_form) {
  make_class("one", BADADDR, {F1});
  TCustomControl *first = open_view();
  TCustomControl *again = open_view();
  EXPECT_EQ(first, again);
  close_tform(find_tform("Classes"), 0);
  EXPECT_EQ(find_tform("Classes"), nullptr);
  // A new view after the old one's state was freed: its hint comes from the new view alone.
  TCustomControl *viewer = open_view();
  ASSERT_NE(viewer, nullptr);
  qstring hint, error;
  int important = 0;
  ASSERT_TRUE(ui::hint_at(viewer, 0, &hint, &important, &error)) << error;
  EXPECT_EQ(hint, "Hint for line 0");
}
