// Virtual-call navigation: which member accesses count as called, where J, double click and
// the popup item go, and what "Add virtual call cref" records and says.
#include "classes/vcall_navigation.hpp"

#include "classes/vtable_struct.hpp"
#include "classes_fixture.hpp"

namespace {

constexpr ea_t CALLEE = TEXT_START, USE = TEXT_START + 0x10, CALLS = TEXT_START + 0x20;
constexpr ea_t TWO_INSNS = TEXT_START + 0x40, SECOND_INSN = TWO_INSNS + 4;
constexpr ea_t TABLE = DATA_START + 0x100;

const char declarations[] = "struct T_VT { int f0; int f1; int f2; int f3; };\n"
                            "struct T { struct T_VT *VT; int n; };\n"
                            "struct P { int a; int b; };\n";

const char calls_source[] = "int __cdecl calls(int a1, int a2)\n"
                            "{\n"
                            "  int v1; // eax\n"
                            "\n"
                            "  v1 = (*(int (__cdecl **)(int))(*(_DWORD *)a1 + 4))((int)a1);\n"
                            "  use(*(_DWORD *)(*(_DWORD *)a1 + 8));\n"
                            "  use((char)*(_DWORD *)(*(_DWORD *)a1 + 12));\n"
                            "  use((char)(short)*(_DWORD *)(*(_DWORD *)a1 + 4));\n"
                            "  v1 = *(_DWORD *)(*(_DWORD *)a1 + 8);\n"
                            "  use((int)(struct P *)a2);\n"
                            "  return *(_DWORD *)(a1 + 4);\n"
                            "}\n";

class vcall_test : public classes_test {
 protected:
  void SetUp() override {
    classes_test::SetUp();
    declare_types(declarations);
    ASSERT_FALSE(HasFatalFailure());
    add_function_at(CALLEE, {"callee", "int __cdecl callee(int a1)",
                             "int __cdecl callee(int a1)\n{\n  return 1;\n}\n"});
    add_function_at(
        USE, {"use", "int __cdecl use(int a1)", "int __cdecl use(int a1)\n{\n  return a1;\n}\n"});
    add_function_at(CALLS, {"calls", "int __cdecl calls(struct T *a1, int a2)", calls_source});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(create_insn_item(TWO_INSNS, 4));
    ASSERT_TRUE(create_insn_item(SECOND_INSN, 4));
    ASSERT_TRUE(add_func(TWO_INSNS, SECOND_INSN + 4));
    // Slots f0..f3: data, a function start, code inside a function, data.
    slots(TABLE, {DATA_START, CALLEE, SECOND_INSN, DATA_START + 8});
    ASSERT_TRUE(set_struc_cmt(get_struc_id("T_VT"), "table of T @0x00403100", true));
    vu = open_pseudocode(CALLS, -1);
    ASSERT_NE(vu, nullptr);
  }
  vdui_t *vu = nullptr;

  // The cursor on the n-th occurrence of text in the view of `calls`, shown afresh.
  void cursor_on(const char *text, int n) {
    vu = open_pseudocode(CALLS, -1);
    ASSERT_NE(vu, nullptr);
    ASSERT_TRUE(put_cursor(vu, text, n)) << text << " " << n;
  }
};

// Where the user is after a navigation: the Structures window's structure and offset, the
// function of the focused pseudocode view, or the disassembly address.
qstring where(ea_t screen_before) {
  TForm *form = get_current_tform();
  char title[MAXSTR] = "";
  if (form != nullptr) get_tform_title(form, title, sizeof(title));
  if (qstring(title) == "Structures") {
    auto *place = dynamic_cast<structplace_t *>(
        get_custom_viewer_place(get_current_viewer(), false, nullptr, nullptr));
    if (place == nullptr) return "structures";
    return qformat("struct %s+%X", get_struc_name(get_struc_by_idx(place->idx)).c_str(),
                   unsigned(place->offset));
  }
  if (get_screen_ea() != screen_before) return qformat("ea %a", get_screen_ea());
  if (vdui_t *view = get_tform_vdui(form); view != nullptr && view->cfunc != nullptr)
    return "pseudocode " + get_name_str(view->cfunc->entry_ea);
  return title;
}

}  // namespace

TEST_F(vcall_test, a_member_counts_as_called_through_at_most_one_cast) {
  struct call_case {
    const char *text;
    int n;
    bool found;
    bool called;  // what find_vcall_member says in is_call
  };
  const call_case cases[] = {
      {"f1", 1, true, true},   // the callee, behind the cast to a function pointer
      {"f2", 1, true, true},   // an argument as it is
      {"f3", 1, true, true},   // an argument through one cast
      {"f1", 2, true, false},  // an argument through two casts
      {"f2", 2, true, false},  // assigned
      {"VT", 1, true, false},  // the object of another member access
      {"n;", 1, true, false},
      // No member access, though the call is seen: is_call tells about the parent only.
      {"a1", 3, false, true},
      {"use", 1, false, true},
  };
  for (const call_case &c : cases) {
    SCOPED_TRACE(qformat("%s %d", c.text, c.n));
    cursor_on(c.text, c.n);
    bool is_call = false;
    ea_t caller_ea = 0xDEAD;
    cexpr_t *e = find_vcall_member(*vu, &is_call, &caller_ea);
    EXPECT_EQ(e != nullptr, c.found);
    EXPECT_EQ(is_call, c.called);
    EXPECT_EQ(caller_ea != 0xDEAD, c.called) << "the call's address only for a call";
    EXPECT_NE(caller_ea, BADADDR);
    if (e != nullptr) {
      EXPECT_TRUE(e->op == cot_memptr || e->op == cot_memref);
    }
    EXPECT_EQ(is_vcall(*vu), c.found && c.called);
  }
}

TEST_F(vcall_test, j_follows_the_table_and_the_popup_only_for_a_called_member) {
  struct jump_case {
    const char *text;
    int n;
    const char *by_j;      // nullptr: J does nothing
    const char *by_popup;  // nullptr: the popup item does nothing
  };
  const jump_case cases[] = {
      {"f1", 1, "pseudocode callee", "pseudocode callee"},
      {"f1", 2, "pseudocode callee", "struct T_VT+4"},
      {"f2", 2, "ea 401044", "struct T_VT+8"},  // code inside a function: the disassembly
      {"f3", 1, "ea 40310C", "ea 40310C"},      // data in the slot: the slot itself
      {"n;", 1, "struct T+4", "struct T+4"},    // no table address: the structure
      {"VT", 1, "struct T+0", "struct T+0"},
      {"(struct P *)", 1, "struct P+0", "struct P+0"},
      {"a1", 3, nullptr, "struct T+0"},
      {"use", 1, nullptr, nullptr},
  };
  for (const jump_case &c : cases) {
    SCOPED_TRACE(qformat("%s %d", c.text, c.n));
    for (bool popup : {false, true}) {
      const char *expected = popup ? c.by_popup : c.by_j;
      cursor_on(c.text, c.n);
      jumpto(CALLS, -1, 0);
      ea_t screen = get_screen_ea();
      bool jumped = popup ? popup_jump_to_struct_or_vcall(*vu) : jump_to_struct_or_vcall(*vu);
      EXPECT_EQ(jumped, expected != nullptr) << (popup ? "popup" : "J");
      // Nowhere to go leaves the user where they were.
      EXPECT_EQ(where(screen), expected != nullptr ? expected : "pseudocode calls")
          << (popup ? "popup" : "J");
    }
  }
}

TEST_F(vcall_test, jump_to_struct_refuses_what_is_no_structure) {
  output_capture out;
  typestring int_type(qtype(1, BTF_INT));
  EXPECT_FALSE(jump_to_struct(int_type, 0, true));
  EXPECT_FALSE(jump_to_struct(make_pointer(create_typedef("Cell")), 0, true));
  EXPECT_EQ(out.text(), "") << "only an unknown structure is reported";
}

TEST_F(vcall_test, a_cref_records_the_slot_function_and_appends_to_the_comment) {
  cursor_on("f1", 1);
  bool is_call = false;
  ea_t caller_ea = BADADDR;
  ASSERT_NE(find_vcall_member(*vu, &is_call, &caller_ea), nullptr);
  ASSERT_TRUE(isCode(get_flags_ex(caller_ea, 0)));
  ASSERT_TRUE(set_cmt(caller_ea, "tail call", false));
  {
    output_capture out;
    EXPECT_TRUE(add_vcall_cref(*vu));
    EXPECT_EQ(out.text(), qformat("adding cref from %p to %p\n", caller_ea, CALLEE));
  }
  char cmt[MAXSTR];
  ASSERT_GE(get_cmt(caller_ea, false, cmt, sizeof(cmt)), 0);
  EXPECT_STREQ(cmt, "tail call\ncalls 00401000");
  EXPECT_EQ(netnode("$ vmm functions").altval(caller_ea, atag), CALLEE + 1);
  autoWait();
  EXPECT_EQ(get_first_fcref_from(caller_ea), CALLEE);

  ASSERT_TRUE(set_cmt(caller_ea, "", false));
  cursor_on("f1", 1);
  EXPECT_TRUE(add_vcall_cref(*vu));
  ASSERT_GE(get_cmt(caller_ea, false, cmt, sizeof(cmt)), 0);
  EXPECT_STREQ(cmt, "\ncalls 00401000") << "no comment before: the line break comes first";
}

TEST_F(vcall_test, a_cref_needs_a_called_function_slot_and_a_table_address) {
  struct cref_case {
    const char *what;
    const char *text;
    int n;
    const char *table_comment;
    const char *message;
  };
  const cref_case cases[] = {
      {"data in the slot", "f3", 1, "@0x00403100", "!isFunc\n"},
      {"no table address", "f1", 1, "table of T", "!strpos\n"},
      {"not a number", "f1", 1, "at @0xzz here", "!atoea 0xzz here \n"},
      {"not called", "f1", 2, "@0x00403100", ""},
      {"no member access", "a1", 3, "@0x00403100", ""},
  };
  for (const cref_case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(set_struc_cmt(get_struc_id("T_VT"), c.table_comment, true));
    cursor_on(c.text, c.n);
    output_capture out;
    EXPECT_FALSE(add_vcall_cref(*vu));
    EXPECT_EQ(out.text(), c.message);
    EXPECT_EQ(netnode("$ vmm functions").alt1st(atag), BADNODE) << "nothing recorded";
  }
}

TEST_F(vcall_test, show_vt_lists_the_functions_of_the_called_members_table) {
  cursor_on("f1", 1);
  output_capture out;
  EXPECT_TRUE(show_vt_of_vcall(*vu));
  EXPECT_NE(out.text().find("virtual table"), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("callee"), std::string::npos) << out.text();
  cursor_on("a1", 3);
  EXPECT_FALSE(show_vt_of_vcall(*vu));
}
