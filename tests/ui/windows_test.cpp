/*
 * Exercises the UI layer through its plugin-style calls: forms, custom viewers, menu items, IDC
 * functions and addon records. Each test drives the public call and then checks the outcome
 * through a lookup, a recorded notification or a callback's side effect. Callbacks receive their
 * state as an untyped pointer to a local of the running test, so a registration has to be undone
 * before that local goes away. Windows may stay open at the end of a test, because the fixture
 * closes and collects them.
 */
#include "ui/ui_state.hpp"
#include "ui_fixture.hpp"

namespace {

struct seen_t {
  qvector<std::pair<int, TForm *>> events;
};

int idaapi form_hook(void *ud, int code, va_list va) {
  // The variadic argument is read as a TForm pointer only for these two codes; other notifications
  // may carry different arguments.
  if (code == ui_tform_visible || code == ui_tform_invisible)
    static_cast<seen_t *>(ud)->events.emplace_back(code, va_arg(va, TForm *));
  return 0;
}

}  // namespace

class windows_test : public ui_test {
 protected:
  void TearDown() override {
    ui::close_all_windows();
    ui::collect_closed_windows();
    ui_test::TearDown();
  }
};

TEST_F(windows_test, forms_are_found_by_caption_and_report_an_existing_one) {
  HWND hwnd = nullptr;
  TForm *f = create_tform("Classes", &hwnd);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(hwnd, nullptr);
  EXPECT_EQ(find_tform("Classes"), f);
  EXPECT_EQ(create_tform("Classes", &hwnd), f);
  // A null handle alongside a valid form tells the caller that the form already existed.
  EXPECT_EQ(hwnd, nullptr);
  // Four bytes hold three characters and the terminator, so "Classes" is cut to "Cla" and the call
  // still succeeds.
  char title[4];
  ASSERT_TRUE(get_tform_title(f, title, sizeof(title)));
  EXPECT_STREQ(title, "Cla");  // bounded copy
  EXPECT_EQ(find_tform("Nothing"), nullptr);
}

TEST_F(windows_test, showing_and_closing_notify_the_hooks_and_move_the_focus) {
  seen_t seen;
  hook_to_notification_point(HT_UI, form_hook, &seen);
  HWND hwnd;
  TForm *a = create_tform("A", &hwnd);
  TForm *b = create_tform("B", &hwnd);
  open_tform(a, FORM_TAB);
  open_tform(b, FORM_TAB);
  open_tform(a, FORM_TAB);  // already visible: only focused
  EXPECT_EQ(get_current_tform(), a);
  close_tform(a, 0);
  EXPECT_EQ(get_current_tform(), b);
  EXPECT_EQ(find_tform("A"), nullptr);
  // Form b is still open and TearDown will close it, so the hook must go before seen leaves scope.
  // This also keeps b's closing out of the list below.
  unhook_from_notification_point(HT_UI, form_hook, &seen);
  using ev = std::pair<int, TForm *>;
  EXPECT_EQ(seen.events,
            (qvector<ev>{{ui_tform_visible, a}, {ui_tform_visible, b}, {ui_tform_invisible, a}}));
}

TEST_F(windows_test, the_current_viewer_is_the_focused_forms) {
  HWND hwnd;
  TForm *f = create_tform("V", &hwnd);
  simpleline_place_t p0(0);
  strvec_t lines = {"x"};
  TCustomControl *cv = create_custom_viewer("", f, &p0, &p0, &p0, 0, &lines);
  EXPECT_EQ(get_current_viewer(), nullptr);  // not shown yet
  open_tform(f, 0);
  EXPECT_EQ(get_current_viewer(), cv);
  EXPECT_EQ(get_viewer_user_data(cv), &lines);
  close_tform(f, 0);
  EXPECT_EQ(get_current_viewer(), nullptr);
  EXPECT_FALSE(ui::is_live_viewer(cv));
  // TearDown would collect only after lines and p0 are destroyed; here they are still in scope.
  ui::collect_closed_windows();
}

namespace {
// The comma expression stores 1 through ud, then returns true.
bool idaapi menu_cb(void *ud) { return *static_cast<int *>(ud) = 1, true; }
}  // namespace

#include "ui/menus.hpp"

TEST_F(windows_test, menu_items_go_before_or_after_their_anchor_and_leave_by_path) {
  int called = 0;
  // SETMENU_APP places the item after its anchor and SETMENU_INS before it. The anchor's last path
  // component is replaced by the new name, giving "View/Open subviews/Classes".
  ASSERT_TRUE(
      add_menu_item("View/Open subviews/Problems", "Classes", "", SETMENU_APP, menu_cb, &called));
  ASSERT_TRUE(add_menu_item("View/Graphs/Flow Chart", "Show structures graph", "", SETMENU_INS,
                            menu_cb, &called));
  EXPECT_FALSE(add_menu_item("No/Such/Item", "X", "", SETMENU_INS, menu_cb, &called));
  qvector<qstring> paths;
  for (const ui::menu_item_t &m : ui::menu_items()) paths.push_back(m.path);
  // A path that is absent yields paths.size(), not a negative index.
  auto pos = [&](const char *p) {
    return std::find(paths.begin(), paths.end(), p) - paths.begin();
  };
  EXPECT_EQ(pos("View/Open subviews/Classes"), pos("View/Open subviews/Problems") + 1);
  EXPECT_EQ(pos("View/Graphs/Show structures graph") + 1, pos("View/Graphs/Flow Chart"));
  bool result = false;
  qstring error;
  ASSERT_TRUE(ui::run_menu_item("View/Open subviews/Classes", &result, &error));
  EXPECT_EQ(called, 1);
  // Both added items carry the address of the local called, so they are removed before the test
  // returns.
  EXPECT_TRUE(del_menu_item("View/Open subviews/Classes"));
  EXPECT_FALSE(del_menu_item("View/Open subviews/Classes"));
  EXPECT_FALSE(del_menu_item("View/Open subviews/Problems"));  // the host's own stays
  EXPECT_TRUE(del_menu_item("View/Graphs/Show structures graph"));
}

namespace {
error_t idaapi idc_double(idc_value_t *argv, idc_value_t *res) {
  res->set_long(argv[0].num * 2);
  return eOk;
}
}  // namespace

TEST_F(windows_test, idc_functions_register_run_and_leave_with_no_handler) {
  // The zero ends the list of argument types, so this declares one VT_LONG parameter.
  const char args[] = {VT_LONG, 0};
  ASSERT_TRUE(set_idc_func_ex("twice", idc_double, args, 0));
  idc_value_t arg, res;
  arg.set_long(21);
  // Starts different from eOk, so the check below passes only if the call writes the status.
  error_t status = -1;
  ASSERT_TRUE(call_idc_func("twice", &arg, 1, &res, &status));
  EXPECT_EQ(status, eOk);
  EXPECT_EQ(res.num, 42);
  EXPECT_FALSE(call_idc_func("twice", &arg, 0, &res, &status));  // wrong argument count
  // Registering a null handler removes the name, which makes the next call fail.
  EXPECT_TRUE(set_idc_func_ex("twice", nullptr, nullptr, 0));
  EXPECT_FALSE(call_idc_func("twice", &arg, 1, &res, &status));
  EXPECT_FALSE(set_idc_func_ex("not valid", idc_double, args, 0));
}

TEST_F(windows_test, addon_records_are_copied_and_checked) {
  char id[] = "test.addon";
  addon_info_t a;
  a.id = id;
  a.name = "n";
  ASSERT_TRUE(register_addon(&a));
  id[0] = 'X';  // the host kept its own copy
  addon_info_t got;
  ASSERT_TRUE(addons_get_info("test.addon", &got));
  EXPECT_STREQ(got.name, "n");
  EXPECT_EQ(got.freeform, nullptr);
  addon_info_t bad;
  // cb states the record's size: 7 is refused, while ADDON_INFO_SIZE32 below is accepted.
  bad.cb = 7;
  bad.id = "bad";
  EXPECT_FALSE(register_addon(&bad));
  addon_info_t small;
  small.cb = ADDON_INFO_SIZE32;
  small.id = "small";
  EXPECT_TRUE(register_addon(&small));
}
