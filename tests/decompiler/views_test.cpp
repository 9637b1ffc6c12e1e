// Pseudocode views: the current item under the keyboard or mouse, refreshes, events, and
// user settings that survive decompiling again and save/reopen.
#include <cstdio>

#include "decompiler/user_lvars.hpp"
#include "decompiler_fixture.hpp"
#include "support/unique_temp_path.hpp"
#include "ui/viewer_driver.hpp"

namespace {
using namespace ui;

class ViewsTest : public DecompilerTest {
 protected:
  ea_t func_ea = BADADDR;
  void SetUp() override {
    DecompilerTest::SetUp();
    func_ea = add_function("f", R"(int __cdecl f(int a1, int a2)
{
  int v3; // eax

  v3 = *(_DWORD *)(a1 + 4);
  return v3 + a2;
}
)");
  }
  // Closing by title until none is found makes this harmless when no view is open, and so it can
  // run twice, as it does in the test that calls it before reopening the database.
  void TearDown() override {
    while (TForm *form = find_tform("Pseudocode-A")) close_tform(form, 0);
    while (TForm *form = find_tform("Pseudocode-B")) close_tform(form, 0);
    DecompilerTest::TearDown();
  }
  vdui_t *open() {
    vdui_t *vu = open_pseudocode(func_ea, -1);
    EXPECT_NE(vu, nullptr);
    return vu;
  }
  // Moves either the keyboard or the mouse cursor, as mouse says. A failed ASSERT here leaves only
  // this helper, not the calling test, so the test goes on with the cursor where it was.
  void cursor(vdui_t *vu, bool mouse, const char *text, int nth = 1) {
    qstring error;
    ASSERT_TRUE(move_to_text(vu->ct, mouse, text, nth, &error)) << text << ": " << error;
  }
};

struct item_case {
  const char *text;
  int nth;
  cursor_item_type_t kind;
  int op;            // for VDI_EXPR
  const char *lvar;  // for VDI_LVAR and cot_var
};

// The first character of each text decides the item: "a1 + 4" begins on the variable and gives
// cot_var, while "+ 4" begins on the operator and gives cot_add. The word "return" gives a
// statement, yet its kind is VDI_EXPR too, so the op is read through item.it, which serves both.
TEST_F(ViewsTest, CurrentItemForCursorPositions) {
  const item_case cases[] = {
      {"int __cdecl", 1, VDI_FUNC, -1, nullptr},
      {"f(", 1, VDI_FUNC, -1, nullptr},
      {"a1,", 1, VDI_LVAR, -1, "a1"},
      {"a2)", 1, VDI_LVAR, -1, "a2"},
      {"int v3", 1, VDI_LVAR, -1, "v3"},
      {"v3 =", 1, VDI_EXPR, cot_var, "v3"},
      {"= *", 1, VDI_EXPR, cot_asg, nullptr},
      {"*(_DWORD", 1, VDI_EXPR, cot_ptr, nullptr},
      {"(_DWORD", 1, VDI_EXPR, cot_cast, nullptr},
      {"a1 + 4", 1, VDI_EXPR, cot_var, "a1"},
      {"+ 4", 1, VDI_EXPR, cot_add, nullptr},
      {"4)", 1, VDI_EXPR, cot_num, nullptr},
      {"return", 1, VDI_EXPR, cit_return, nullptr},
      {"a2;", 1, VDI_EXPR, cot_var, "a2"},
  };
  vdui_t *vu = open();
  ASSERT_NE(vu, nullptr);
  for (const item_case &c : cases) {
    for (bool mouse : {false, true}) {
      cursor(vu, mouse, c.text, c.nth);
      EXPECT_TRUE(vu->get_current_item(mouse ? USE_MOUSE : USE_KEYBOARD)) << c.text;
      // This has to be an ASSERT: the checks below follow item.it, which is meaningful only when
      // the kind is the expected one.
      ASSERT_EQ(vu->item.citype, c.kind) << c.text << (mouse ? " (mouse)" : "");
      if (c.kind == VDI_EXPR) {
        EXPECT_EQ(vu->item.it->op, c.op) << c.text;
      }
      if (c.lvar != nullptr) {
        ASSERT_NE(vu->item.get_lvar(), nullptr) << c.text;
        EXPECT_EQ(vu->item.get_lvar()->name, c.lvar) << c.text;
      }
    }
  }
  qstring error;
  ASSERT_TRUE(move_to_line(vu->ct, false, 4, 0, &error)) << error;
  EXPECT_FALSE(vu->get_current_item(USE_KEYBOARD)) << "indentation is no item";
  EXPECT_EQ(vu->item.citype, VDI_NONE);
}

// Both cursors are placed before either is read, so a position shared between them would give a2
// twice. The view has one item, which each call of get_current_item overwrites; hence the name is
// checked before the next call.
TEST_F(ViewsTest, KeyboardAndMouseAreSeparate) {
  vdui_t *vu = open();
  ASSERT_NE(vu, nullptr);
  cursor(vu, false, "v3 =");
  cursor(vu, true, "a2;");
  ASSERT_TRUE(vu->get_current_item(USE_KEYBOARD));
  EXPECT_EQ(vu->item.get_lvar()->name, "v3");
  ASSERT_TRUE(vu->get_current_item(USE_MOUSE));
  EXPECT_EQ(vu->item.get_lvar()->name, "a2");
}

struct event_log {
  std::vector<std::string> events;
};

// Writes each event to the log passed as user data, which lets one function be installed twice
// with separate logs. The arguments must be taken from va in the order and with the types of the
// event, so the leading pointer is read even where only the integers after it matter.
int idaapi logging_cb(void *ud, hexrays_event_t ev, va_list va) {
  auto *log = (event_log *)ud;
  switch (ev) {
    case hxe_maturity: {
      va_arg(va, cfunc_t *);
      log->events.push_back("maturity " + std::to_string(va_arg(va, int)));
      return 0;
    }
    case hxe_keyboard: {
      va_arg(va, vdui_t *);
      int key = va_arg(va, int);
      int shift = va_arg(va, int);
      log->events.push_back("key " + std::to_string(key) + " " + std::to_string(shift));
      // Only J is claimed. This is what makes press_key return true for J and false for Q in the
      // test.
      return key == 'J' ? 1 : 0;
    }
    case hxe_right_click: {
      vdui_t *vu = va_arg(va, vdui_t *);
      // Each registration adds an item of its own when it hears the event, so two installed
      // callbacks leave two items in the popup.
      add_custom_viewer_popup_item(
          vu->ct, "my item", "", [](void *) { return true; }, nullptr);
      log->events.push_back("right click");
      return 0;
    }
    case hxe_double_click:
      log->events.push_back("double click");
      return 1;
    default:
      return 0;
  }
}

TEST_F(ViewsTest, EventsReachEveryCallback) {
  event_log log, other;
  ASSERT_TRUE(install_hexrays_callback(logging_cb, &log));
  ASSERT_TRUE(install_hexrays_callback(logging_cb, &other));
  vdui_t *vu = open();
  ASSERT_NE(vu, nullptr);
  std::vector<std::string> levels;
  for (int i = 1; i <= 8; ++i) levels.push_back("maturity " + std::to_string(i));
  EXPECT_EQ(log.events, levels);
  EXPECT_EQ(other.events, levels) << "maturity goes to every callback";
  log.events.clear();
  other.events.clear();
  EXPECT_TRUE(press_key(vu->ct, 'J', 0));
  EXPECT_FALSE(press_key(vu->ct, 'Q', 1));
  qvector<popup_item_t> popup = open_popup(vu->ct);
  EXPECT_TRUE(double_click(vu->ct, 0));
  // 74 and 81 are the character codes of J and Q, and the number after them is the shift state
  // passed to press_key.
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"key 74 0", "key 81 1", "right click", "double click"}));
  EXPECT_EQ(popup.size(), 2u) << "both callbacks added their item";
  vu->refresh_view(false);
  // A null user data pointer matches both registrations, although they were installed with
  // different logs. They are removed only after the refresh, so the log holds its four view events
  // and eight more maturity levels, 12 in all.
  EXPECT_EQ(remove_hexrays_callback(logging_cb, nullptr), 2);
  EXPECT_EQ(log.events.size(), 4u + 8u) << "a refresh runs the pipeline again";
}

TEST_F(ViewsTest, WindowsAreReusedOrNew) {
  vdui_t *a = open();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(find_tform("Pseudocode-A"), a->form);
  ea_t g = add_function("g", "void __cdecl g()\n{\n}\n");
  // The same vdui_t comes back with its cfunc exchanged for that of g. A pointer to a view
  // therefore says nothing lasting about which function it shows.
  EXPECT_EQ(open_pseudocode(g, -1), a) << "-1 reuses the window";
  EXPECT_EQ(a->cfunc->entry_ea, g);
  vdui_t *b = open_pseudocode(func_ea, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  EXPECT_EQ(find_tform("Pseudocode-B"), b->form);
  EXPECT_EQ(get_tform_vdui(b->form), b);
  EXPECT_EQ(open_pseudocode(0x8F00, -1), nullptr) << "no function there";
}

TEST_F(ViewsTest, UserSettingsSurviveDecompilingAgainAndReopening) {
  vdui_t *vu = open();
  ASSERT_NE(vu, nullptr);
  cursor(vu, false, "int v3");
  ASSERT_TRUE(vu->get_current_item(USE_KEYBOARD));
  lvar_t *v = vu->item.get_lvar();
  ASSERT_NE(v, nullptr);
  // type_of takes a whole declaration and yields the type of what it declares, struct S;
  // make_pointer turns that into struct S *, which fits a register where the structure would not.
  typestring ptr = make_pointer(typestring(type_of("struct S v;")));
  ASSERT_TRUE(v->accepts_type(ptr));
  EXPECT_TRUE(vu->set_lvar_type(v, ptr));
  // The variables are in the order a1, a2, v3, so index 1 is a2. Each edit takes its variable
  // through vu->cfunc again instead of keeping v, so nothing depends on v still belonging to the
  // function the view holds.
  EXPECT_TRUE(vu->rename_lvar(&vu->cfunc->mba->vars[1], "count", true));
  EXPECT_FALSE(vu->rename_lvar(&vu->cfunc->mba->vars[0], "count", true)) << "names stay unique";
  EXPECT_TRUE(vu->set_lvar_cmt(&vu->cfunc->mba->vars[2], "the object"));
  // The cast in the return keeps the sum in bytes now that v3 is a pointer: with a count of 2,
  // (char *)v3 + 2 moves 2 bytes, while v3 + 2 would move two whole structures.
  std::string expected = R"(int __cdecl f(int a1, int count)
{
  struct S *v3; // eax the object

  v3 = *(_DWORD *)(a1 + 4);
  return (char *)v3 + count;
}
)";
  EXPECT_EQ(plain_text(vu->cfunc.get()), expected);
  cfuncptr_t again = decompile_at(func_ea);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(plain_text(again.get()), expected);

  std::string path = unique_temp_path("decompiler_settings.qdb");
  qstring error;
  ASSERT_TRUE(save_database(path.c_str(), &error)) << error;
  // Runs the fixture's teardown ahead of time so that the views are closed before the file is
  // opened; vu is dead afterwards. The test framework calls TearDown once more at the end.
  TearDown();
  ASSERT_TRUE(open_database(path.c_str(), &error)) << error;
  cfuncptr_t reopened = decompile(get_func(get_name_ea(BADADDR, "f")));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(plain_text(reopened.get()), expected);
  std::remove(path.c_str());
}

// v3 lives in eax, which holds 4 bytes: an unsigned int fits exactly, a char is too narrow and an
// __int64 too wide. An argument may be narrower than its place, so a char is accepted there, but
// not a structure larger than it.
TEST_F(ViewsTest, AcceptsTypeByLocation) {
  cfuncptr_t f = decompile_at(func_ea);
  ASSERT_NE(f, nullptr);
  lvar_t &reg = f->mba->vars[2];  // v3 // eax
  ASSERT_TRUE(reg.is_reg_var());
  EXPECT_TRUE(reg.accepts_type(typestring(qtype(1, BTF_UINT))));
  EXPECT_FALSE(reg.accepts_type(typestring(qtype(1, BTF_CHAR)))) << "a register is no narrower";
  EXPECT_FALSE(reg.accepts_type(typestring(type_of("__int64 v;"))));
  EXPECT_FALSE(reg.accepts_type(typestring(qtype(1, BTF_VOID))));
  EXPECT_FALSE(reg.accepts_type(typestring()));
  lvar_t &arg = f->mba->vars[0];
  ASSERT_TRUE(arg.is_arg_var());
  EXPECT_TRUE(arg.accepts_type(typestring(qtype(1, BTF_CHAR))));
  EXPECT_FALSE(arg.accepts_type(typestring(type_of("struct S v;"))));
  lvar_locator_t loc = arg;
  EXPECT_EQ(f->mba->vars.find(loc), &arg);
  // A locator is the location together with the definition address, and both must match: the same
  // location with the address moved by one finds no variable.
  EXPECT_EQ(f->mba->vars.find(lvar_locator_t(loc.location, loc.defea + 1)), nullptr);
}

// A prototype changed in the database shows in the next decompilation.
TEST_F(ViewsTest, AppliedPrototypeChanges) {
  qtype t = type_of("void __usercall f(int a2@<ecx>);");
  qstring name;
  qtype ft, ff;
  ASSERT_TRUE(parse_decl(idati, "void __usercall f(int a2@<ecx>);", &name, &ft, &ff, PT_SIL));
  ASSERT_TRUE(apply_tinfo(idati, func_ea, ft.c_str(), ff.c_str(), TINFO_DEFINITE));
  cfuncptr_t f = decompile_at(func_ea);
  ASSERT_NE(f, nullptr);
  // The new prototype has a2 as its one argument, in ecx. The body still reads a1, so a1 remains
  // as an ordinary local with a declaration of its own. As the function now returns nothing,
  // return v3 + a2 is gone from the text.
  EXPECT_EQ(plain_text(f.get()), R"(void __usercall f(int a2@<ecx>)
{
  int a1;
  int v3; // eax

  v3 = *(_DWORD *)(a1 + 4);
}
)");
  EXPECT_FALSE(f->mba->vars[f->mba->vars.find_by_name("a1")].is_arg_var());
}

TEST_F(ViewsTest, AttachAnswersOnlyWhilePresent) {
  EXPECT_TRUE(init_hexrays_plugin());
  EXPECT_NE(hexdsp, nullptr);
  EXPECT_NE(get_hexrays_version(), nullptr);
  set_decompiler_present(false);
  EXPECT_FALSE(init_hexrays_plugin());
  EXPECT_EQ(hexdsp, nullptr);
  // Presence is global state, so it is switched back on and the plugin attached again; otherwise
  // the refused attach would leave hexdsp null for the tests that follow.
  set_decompiler_present(true);
  EXPECT_TRUE(init_hexrays_plugin());
}

}  // namespace

// The member under the cursor: by offset in a structure; in a union, whose members all start
// at 0, the member the access names.
TEST_F(ViewsTest, MemberUnderTheCursor) {
  ASSERT_EQ(parse_decls(idati, "union U { int i; float f; short h; };\n", PT_SIL), 0)
      << parse_decl_error();
  ea_t ea = add_function("g", R"(int __cdecl g(struct S *a1, union U *a2)
{
  return a1->b + (int)a2->f;
}
)");
  vdui_t *vu = open_pseudocode(ea, -1);
  ASSERT_NE(vu, nullptr);
  const struct {
    const char *text;
    const char *struc;
    const char *member;
  } cases[] = {
      {"b +", "S", "b"},
      {"f;", "U", "f"},
  };
  for (const auto &c : cases) {
    cursor(vu, false, c.text);
    ASSERT_TRUE(vu->get_current_item(USE_KEYBOARD)) << c.text;
    struc_t *sptr = nullptr;
    // get_memptr returns the member and also fills sptr with the structure or union that owns it,
    // so the name of each can be checked.
    member_t *m = vu->item.get_memptr(&sptr);
    ASSERT_NE(m, nullptr) << c.text;
    EXPECT_EQ(get_struc_name(sptr->id), c.struc) << c.text;
    EXPECT_EQ(get_member_name(m->id), c.member) << c.text;
  }
}

namespace {

// After a refresh the item is the one under the cursor in the new text, as after a move.
TEST_F(ViewsTest, ARefreshedViewTakesItsItemFromTheCursor) {
  vdui_t *vu = open();
  ASSERT_NE(vu, nullptr);
  cursor(vu, false, "v3 =");
  ASSERT_TRUE(vu->get_current_item(USE_KEYBOARD));
  citem_t *before = vu->item.it;
  ASSERT_TRUE(vu->refresh_view(true));
  ASSERT_EQ(vu->item.citype, VDI_EXPR) << "recomputed, not cleared";
  // The old tree is freed, so its address may come back for a node of the new one: the
  // item must be found in the new tree, whatever its address.
  (void)before;
  // Looks for the item by comparing addresses only and never reads through wanted, so the search
  // would be sound even if the view had kept a pointer into the freed tree. It visits expressions
  // alone, which is enough because the item is the variable v3.
  struct finder : public ctree_visitor_t {
    const citem_t *wanted;
    bool found = false;
    explicit finder(const citem_t *w) : ctree_visitor_t(CV_FAST), wanted(w) {}
    int idaapi visit_expr(cexpr_t *e) override {
      found = found || e == wanted;
      return 0;
    }
  } in_tree(vu->item.it);
  in_tree.apply_to(&vu->cfunc->body, nullptr);
  EXPECT_TRUE(in_tree.found) << "an item of the new tree";
  EXPECT_EQ(vu->item.e->op, cot_var);
  ASSERT_TRUE(vu->get_current_item(USE_KEYBOARD));
  // v3 is the first thing on its line, so the item under the cursor and the head of the line must
  // be the same node.
  EXPECT_EQ(vu->item.it, vu->head.it) << "the same as after moving the cursor";
}

// An argument's new type goes into the function's prototype, where the database shows it.
TEST_F(ViewsTest, AnArgumentsTypeGoesIntoThePrototype) {
  vdui_t *vu = open();
  ASSERT_NE(vu, nullptr);
  // argidx translates an argument's number into its index in vars, so this is the first argument
  // wherever it stands in the list.
  lvar_t *a1 = &vu->cfunc->mba->vars[vu->cfunc->argidx[0]];
  ASSERT_TRUE(vu->set_lvar_type(a1, make_pointer(typestring(type_of("struct S v;")))));
  qtype type, fields;
  // The type is read from the database and not from the view, which shows that the edit reached
  // the function itself.
  ASSERT_TRUE(get_tinfo(func_ea, &type, &fields));
  EXPECT_EQ(print_type(idati, type.c_str(), "f", fields.c_str()),
            "int __cdecl f(struct S *a1, int a2)");
  EXPECT_EQ(plain_text(vu->cfunc.get()), R"(int __cdecl f(struct S *a1, int a2)
{
  int v3; // eax

  v3 = a1->b;
  return v3 + a2;
}
)");
  // Either there are no saved settings, or the first one carries no type. The order of the two
  // conditions matters: begin may be followed only once the map is known not to be empty.
  EXPECT_TRUE(load_user_lvars(func_ea).empty() ||
              load_user_lvars(func_ea).begin()->second.type.empty())
      << "no setting of its own beside the prototype";
}

}  // namespace
