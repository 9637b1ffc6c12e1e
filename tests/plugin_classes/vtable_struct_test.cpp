// Virtual-table structures: how a table is named and where it ends, the members and comments
// its slots give, binding a class structure to it, and reading the table address back.
#include "classes/vtable_struct.hpp"

#include "classes_fixture.hpp"
#include "ui/scripted_user.hpp"

namespace {

// The functions sit 0x10 bytes apart, so an address such as F1 + 4 is not the start of another
// one. That lets a test put a code address in a slot that is no function start.
constexpr ea_t F1 = TEXT_START, F2 = TEXT_START + 0x10, F3 = TEXT_START + 0x20,
               THUNK = TEXT_START + 0x30;
// Works out to 0x403100. The expected strings below, such as "VT_00403100" and "@0x00403100",
// spell that value out, so moving the table means changing them too.
constexpr ea_t TABLE = DATA_START + 0x100;
constexpr ea_t OUTSIDE = 0x10000000;

class vtable_struct_test : public classes_test {
 protected:
  void SetUp() override {
    classes_test::SetUp();
    function(F1, "f1");
    function(F2, "f2");
    function(F3, "f3");
    function(THUNK, "j_f1", FUNC_THUNK);
  }
};

// Offsets of a structure's members, in order.
qvector<ea_t> member_offsets(tid_t id) {
  // A missing structure gives an empty vector, so a comparison with expected offsets fails cleanly
  // instead of dereferencing null.
  qvector<ea_t> offsets;
  struc_t *s = get_struc(id);
  for (size_t i = 0; s != nullptr && i < s->memqty; ++i) offsets.push_back(s->members[i].soff);
  return offsets;
}

}  // namespace

// Slots are four bytes wide, so each slot walked adds a member at the next multiple of 4 and the
// counter equals the number of members. For {F1, F2, 0, F3} the walk stops at the zero: offsets 0
// and 4, counter 2, and F3 is never reached.
TEST_F(vtable_struct_test, slots_walked_and_where_a_table_ends) {
  struct table_case {
    const char *what;
    std::initializer_list<ea_t> values;
    // With 8 the label lands on the third slot, so only the slots at 0 and 4 belong to this table,
    // although the third one holds a function too.
    ea_t next_label_at;  // offset from TABLE of a label of another table, 0: none
    qvector<ea_t> offsets;
  };
  const table_case cases[] = {
      {"a zero slot ends the table", {F1, F2, 0, F3}, 0, {0, 4}},
      {"a slot outside the database ends it", {F1, OUTSIDE, F2}, 0, {0}},
      {"the label of the adjacent table ends it", {F1, F2, F3, F1}, 8, {0, 4}},
      {"a data slot is a member too", {F1, DATA_START, F2}, 0, {0, 4, 8}},
      {"a thunk is a function like any other", {THUNK, F1}, 0, {0, 4}},
  };
  for (const table_case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh database. Otherwise T_VT would already exist, and the label set at
    // TABLE + 8 by one case would cut the three-slot table of the next. The framework's own
    // TearDown then pairs with the last SetUp made here.
    TearDown();
    SetUp();
    slots(TABLE, c.values);
    if (c.next_label_at != 0) {
      ASSERT_TRUE(set_name(TABLE + c.next_label_at, "next_VT_"));
    }
    int counter = -1;
    tid_t id = build_vtable_struct(TABLE, "T_VT", BADADDR, &counter);
    ASSERT_NE(id, BADADDR);
    EXPECT_EQ(member_offsets(id), c.offsets);
    EXPECT_EQ(counter, int(c.offsets.size()));
  }
}

// The table's label decides when it contains "_VT_": its last character is dropped, whatever that
// is, so "Shape_VT_" gives "Shape_VT" and "A_VT_B" gives "A_VT_". Without such a label the
// caller's name is used, and a null or empty name falls back to "VT_" plus the address in eight
// hex digits.
TEST_F(vtable_struct_test, names_of_table_structures) {
  struct naming_case {
    const char *label;  // of the table, nullptr: none
    const char *name;   // passed by the caller
    const char *expected;
  };
  const naming_case cases[] = {
      {nullptr, "Shape_VT", "Shape_VT"},
      {nullptr, nullptr, "VT_00403100"},
      {nullptr, "", "VT_00403100"},
      {"Shape_VT_", "Other_VT", "Shape_VT"},  // the label wins over the caller's name
      {"Shape_VT_", nullptr, "Shape_VT"},
      {"A_VT_B", "Other_VT", "A_VT_"},       // contains the mark: drop the last character
      {"Shape_VT", "Other_VT", "Other_VT"},  // no "_VT_" in it
  };
  for (const naming_case &c : cases) {
    SCOPED_TRACE(c.expected);
    TearDown();
    SetUp();
    slots(TABLE, {F1});
    if (c.label != nullptr) {
      ASSERT_TRUE(set_name(TABLE, c.label));
    }
    tid_t id = build_vtable_struct(TABLE, c.name, BADADDR, nullptr);
    ASSERT_NE(id, BADADDR);
    EXPECT_EQ(get_struc_name(id), c.expected);
    EXPECT_EQ(struc_cmt(id), "@0x00403100");
    // Just one structure may exist: a caller's name that lost to the label must not leave a
    // structure of its own behind.
    EXPECT_EQ(get_struc_qty(), 1u);
  }
}

TEST_F(vtable_struct_test, members_take_function_names_and_demangled_comments) {
  function(TEXT_START + 0x40, "_ZN5Shape4areaEv");  // demangles to "Shape::area()"
  // Offsets 0, 4, 8 and 12 hold a plain function, a mangled one, data and a thunk, in that order.
  slots(TABLE, {F1, TEXT_START + 0x40, DATA_START, THUNK});
  tid_t id = build_vtable_struct(TABLE, "Shape_VT", BADADDR, nullptr);
  ASSERT_NE(id, BADADDR);
  EXPECT_EQ(member_name_at(id, 0), "f1");
  EXPECT_EQ(member_cmt_at(id, 0), "f1");
  EXPECT_EQ(member_name_at(id, 4), "_ZN5Shape4areaEv") << "the demangled text is no member name";
  EXPECT_EQ(member_cmt_at(id, 4), "Shape::area()");
  EXPECT_EQ(member_name_at(id, 8), "field_8") << "data keeps the default name";
  EXPECT_EQ(member_cmt_at(id, 8), "");
  EXPECT_EQ(member_name_at(id, 12), "j_f1");
  member_t *m = get_member(get_struc(id), 8);
  ASSERT_NE(m, nullptr);
  // A data slot still takes a full dword, which keeps the members after it at the offsets of their
  // slots.
  EXPECT_TRUE(isDwrd(m->flag));
  EXPECT_EQ(get_member_size(m), 4u);
}

TEST_F(vtable_struct_test, a_first_slot_without_a_function_builds_nothing) {
  // The first slot is tried as data, as an address four bytes past a function's start, and as
  // zero. A valid F1 in the second slot must not rescue the table. No reset is needed between
  // rounds, since each must leave the structure list empty.
  for (std::initializer_list<ea_t> values :
       {std::initializer_list<ea_t>{DATA_START, F1}, std::initializer_list<ea_t>{F1 + 4, F1},
        std::initializer_list<ea_t>{0, F1}}) {
    slots(TABLE, values);
    int counter = -1;
    EXPECT_EQ(build_vtable_struct(TABLE, "T_VT", BADADDR, &counter), BADADDR);
    EXPECT_EQ(get_struc_qty(), 0u);
    EXPECT_EQ(counter, -1) << "the counter is only written for a table that was built";
  }
}

TEST_F(vtable_struct_test, building_again_completes_and_renames) {
  slots(TABLE, {F1, F2});
  ASSERT_TRUE(set_name(TABLE + 4, "cut_here"));  // first build ends after one slot
  tid_t id = build_vtable_struct(TABLE, "T_VT", BADADDR, nullptr);
  ASSERT_EQ(member_offsets(id), (qvector<ea_t>{0}));
  ASSERT_TRUE(set_struc_cmt(id, "stale", true));
  ASSERT_TRUE(del_global_name(TABLE + 4));
  ASSERT_TRUE(set_name(F1, "renamed"));
  // The second build finds the structure by name and keeps its id, so existing references stay
  // valid. It adds the slot at 4 now that the label is gone, takes the new function name for
  // member 0 and replaces the stale comment.
  EXPECT_EQ(build_vtable_struct(TABLE, "T_VT", BADADDR, nullptr), id);
  EXPECT_EQ(member_offsets(id), (qvector<ea_t>{0, 4}));
  EXPECT_EQ(member_name_at(id, 0), "renamed");
  EXPECT_EQ(struc_cmt(id), "@0x00403100");
}

TEST_F(vtable_struct_test, a_new_structure_goes_to_the_position_asked) {
  add_struc(BADADDR, "A");
  add_struc(BADADDR, "B");
  slots(TABLE, {F1});
  // Position 1 lies between A and B, so B moves from index 1 to 2.
  tid_t id = build_vtable_struct(TABLE, "A_VT", 1, nullptr);
  EXPECT_EQ(get_struc_idx(id), 1u);
  EXPECT_EQ(get_struc_name(get_struc_by_idx(2)), "B");
}

// The first "@0x" in the comment counts and the number ends at the first character that is no hex
// digit, so "first @0x10 then @0x20" reads as 0x10. A mark without a usable number is reported
// apart from no mark at all.
TEST_F(vtable_struct_test, the_table_address_is_read_from_the_structure_comment) {
  using reading = vtable_address_reading;
  struct comment_case {
    const char *comment;
    reading result;
    ea_t address;
  };
  const comment_case cases[] = {
      {"@0x00403100", reading::found, 0x403100},
      {"table of Shape @0x403100 (built by hand)", reading::found, 0x403100},
      {"@0x403100\nsecond line", reading::found, 0x403100},
      {"first @0x10 then @0x20", reading::found, 0x10},
      {"@0xnothex", reading::not_an_address, 0},
      {"@0x", reading::not_an_address, 0},
      {"@403100", reading::no_mark, 0},  // no "0x" after the "@"
      {"0x403100", reading::no_mark, 0},
      {"@0x4031000000", reading::not_an_address, 0},  // too long for an address
      {"", reading::no_mark, 0},
  };
  tid_t id = add_struc(BADADDR, "S");
  for (const comment_case &c : cases) {
    SCOPED_TRACE(c.comment);
    ASSERT_TRUE(set_struc_cmt(id, c.comment, true));
    // The marker value shows that the output is written only when an address was found; otherwise
    // the caller's variable keeps what it had.
    ea_t ea = 0xDEAD;
    EXPECT_EQ(read_vtable_address(id, &ea), c.result);
    EXPECT_EQ(ea, c.result == reading::found ? c.address : 0xDEAD);
    EXPECT_EQ(get_vtable_address(id, nullptr), c.result == reading::found);
  }
  qstring after_at;
  ASSERT_TRUE(set_struc_cmt(id, "see @0xzz and more", true));
  EXPECT_EQ(read_vtable_address(id, nullptr, &after_at), reading::not_an_address);
  // The text handed back starts right after the "@", keeps the "0x" and runs on to the end of the
  // comment, not just to the end of the bad number.
  EXPECT_EQ(after_at, "0xzz and more");
  EXPECT_EQ(read_vtable_address(add_struc(BADADDR, "no_comment"), nullptr), reading::no_mark);
  EXPECT_FALSE(get_vtable_address(BADADDR, nullptr));
}

namespace {

// The printed type of a structure member, "" when it has none.
qstring member_type_at(tid_t id, ea_t offset) {
  member_t *m = get_member(get_struc(id), offset);
  qvector<uchar> type, fields;
  if (m == nullptr || !get_member_tinfo(m, &type, &fields)) return {};
  // The type string is read up to a zero byte, so one is appended before printing.
  type.push_back(0);
  return print_type(idati, type.data());
}

// Answers are queued ahead of time, so this has to run before the call that will prompt.
void answer_address(const char *text) {
  ui::answer_t a;
  a.kind = ui::answer_kind::addr;
  a.text = text;
  ui::queue_answer(a);
}

void answer_cancel() { ui::queue_answer(ui::answer_t{}); }

// Shape has a first dword for add_vt to turn into the table pointer and a second one that must
// survive. Later directly follows Shape in the list, which shows where a new structure is
// inserted. The answer queue is emptied on both sides so that no reply leaks between tests.
class add_vt_test : public vtable_struct_test {
 protected:
  void SetUp() override {
    vtable_struct_test::SetUp();
    ui::clear_answers();
    shape = add_struc(BADADDR, "Shape");
    add_struc_member(get_struc(shape), "vtbl", 0, dwrdflag(), nullptr, 4);
    add_struc_member(get_struc(shape), "id", 4, dwrdflag(), nullptr, 4);
    later = add_struc(BADADDR, "Later");
    slots(TABLE, {F1, F2});
  }
  void TearDown() override {
    ui::clear_answers();
    vtable_struct_test::TearDown();
  }
  tid_t shape = BADADDR, later = BADADDR;
};

}  // namespace

// The label is the class name plus "_VT_", which is enough to find the table. No answer is queued,
// and the output must not contain the prompt.
TEST_F(add_vt_test, a_labelled_table_needs_no_question) {
  ASSERT_TRUE(set_name(TABLE, "Shape_VT_"));
  output_capture out;
  EXPECT_TRUE(add_vt(get_struc_idx(shape)));
  EXPECT_EQ(out.text().find("Gimme"), std::string::npos) << out.text();
  tid_t vt = get_struc_id("Shape_VT");
  ASSERT_NE(vt, BADADDR);
  EXPECT_EQ(get_struc_idx(vt), get_struc_idx(shape) + 1) << "right after the class structure";
  EXPECT_EQ(get_struc_idx(later), get_struc_idx(vt) + 1);
  EXPECT_EQ(member_name_at(shape, 0), "VT");
  EXPECT_EQ(member_type_at(shape, 0), "Shape_VT *");
  EXPECT_EQ(member_name_at(shape, 4), "id") << "the other members stay";
  EXPECT_EQ(struc_cmt(vt), "@0x00403100");
}

// With no label on the table the address comes from the user, and the new structure is named after
// the class: Shape gives Shape_VT.
TEST_F(add_vt_test, an_unlabelled_table_is_asked_for) {
  answer_address("0x403100");
  output_capture out;
  EXPECT_TRUE(add_vt(get_struc_idx(shape)));
  EXPECT_NE(out.text().find("Gimme address of virtual function table"), std::string::npos)
      << out.text();
  EXPECT_EQ(member_offsets(get_struc_id("Shape_VT")), (qvector<ea_t>{0, 4}));
  EXPECT_EQ(member_name_at(shape, 0), "VT");
}

// An empty class has nothing at offset 0 to retype, so a four-byte member is created there first.
TEST_F(add_vt_test, a_class_without_a_first_member_gets_one) {
  tid_t bare = add_struc(BADADDR, "Bare");
  answer_address("0x403100");
  EXPECT_TRUE(add_vt(get_struc_idx(bare)));
  member_t *m = get_member(get_struc(bare), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(get_member_size(m), 4u);
  EXPECT_EQ(member_name_at(bare, 0), "VT");
  EXPECT_EQ(member_type_at(bare, 0), "Bare_VT *");
}

// The table's label beats the name derived from the class, so the member type has to come from the
// structure actually built. Using "Shape_VT" here would refer to a structure that does not exist.
TEST_F(add_vt_test, the_structure_built_under_the_tables_own_label_is_the_one_pointed_to) {
  ASSERT_TRUE(set_name(TABLE, "Base_VT_"));
  answer_address("0x403100");
  EXPECT_TRUE(add_vt(get_struc_idx(shape)));
  EXPECT_EQ(get_struc_id("Shape_VT"), BADADDR);
  EXPECT_NE(get_struc_id("Base_VT"), BADADDR);
  EXPECT_EQ(member_type_at(shape, 0), "Base_VT *");
}

TEST_F(add_vt_test, failures_change_nothing) {
  tid_t value = add_struc(BADADDR, "Value", true);
  struct failure_case {
    const char *what;
    uval_t idx;
    const char *answer;  // nullptr: cancel the prompt
    const char *message;
  };
  const failure_case cases[] = {
      {"a union", get_struc_idx(value), nullptr, "union!\n"},
      {"no structure at the index", 99, nullptr, "!struc\n"},
      {"the prompt cancelled", get_struc_idx(shape), nullptr, ""},
      {"no function in the first slot", get_struc_idx(shape), "0x403104x", ""},
      {"data in the first slot", get_struc_idx(shape), "0x403000", ""},
  };
  for (const failure_case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.answer != nullptr)
      answer_address(c.answer);
    else
      answer_cancel();
    size_t before = get_struc_qty();
    output_capture out;
    EXPECT_FALSE(add_vt(c.idx));
    // An empty message means that the output is not checked for that case.
    if (*c.message != '\0') {
      EXPECT_NE(out.text().find(c.message), std::string::npos) << out.text();
    }
    EXPECT_EQ(get_struc_qty(), before);
    EXPECT_EQ(member_name_at(shape, 0), "vtbl");
    EXPECT_EQ(member_type_at(shape, 0), "");
    // Drops an answer the call did not use, for example when it gave up before prompting, so that
    // the next case does not receive it.
    ui::clear_answers();
  }
}

TEST_F(add_vt_test, set_vtable_member_needs_an_existing_structure) {
  set_vtable_member(get_struc(shape), "Missing_VT");
  EXPECT_EQ(member_name_at(shape, 0), "vtbl");
  EXPECT_EQ(member_type_at(shape, 0), "");
  // A null structure or name only has to be tolerated; there is no result to compare.
  set_vtable_member(nullptr, "Later");
  set_vtable_member(get_struc(shape), nullptr);
}

TEST_F(add_vt_test, a_local_type_is_referred_to_by_its_number) {
  declare_types("struct Local_VT { int f; };");
  set_vtable_member(get_struc(shape), "Local_VT");
  member_t *m = get_member(get_struc(shape), 0);
  qvector<uchar> type, fields;
  ASSERT_TRUE(m != nullptr && get_member_tinfo(m, &type, &fields));
  type.push_back(0);
  // The last argument prints references as ordinals, which shows how the type is stored; the plain
  // print further down resolves the same reference to its name.
  EXPECT_EQ(print_type(idati, type.data(), nullptr, nullptr, true),
            qformat("#%u *", get_type_ordinal(idati, "Local_VT")));
  EXPECT_EQ(member_type_at(shape, 0), "Local_VT *");
}

TEST_F(add_vt_test, a_structure_of_the_list_is_referred_to_by_its_number) {
  tid_t vt = add_struc(BADADDR, "Listed_VT");
  ASSERT_EQ(add_struc_member(get_struc(vt), "f", 0, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
  set_vtable_member(get_struc(shape), "Listed_VT");
  member_t *m = get_member(get_struc(shape), 0);
  qvector<uchar> type, fields;
  ASSERT_TRUE(m != nullptr && get_member_tinfo(m, &type, &fields));
  type.push_back(0);
  EXPECT_EQ(print_type(idati, type.data(), nullptr, nullptr, true),
            qformat("#%u *", get_type_ordinal(idati, "Listed_VT")));
  // The number follows the structure through a rename.
  ASSERT_TRUE(set_struc_name(vt, "Renamed_VT"));
  // A reference stored by name would still say "Listed_VT" here.
  EXPECT_EQ(member_type_at(shape, 0), "Renamed_VT *");
}

// With no table comment, show_vt follows the pointer type of the first member to the next
// structure. Here that leads back to A, so the walk has to notice the repeat and return false
// instead of looping.
TEST_F(add_vt_test, show_vt_ends_on_a_cycle_of_first_members) {
  // A -> B -> A through their first members, neither with a table comment.
  tid_t a = add_struc(BADADDR, "A"), b = add_struc(BADADDR, "B");
  add_struc_member(get_struc(a), "to_b", 0, dwrdflag(), nullptr, 4);
  add_struc_member(get_struc(b), "to_a", 0, dwrdflag(), nullptr, 4);
  qtype to_b = make_ptr_type(make_typedef_ref("B").c_str());
  qtype to_a = make_ptr_type(make_typedef_ref("A").c_str());
  ASSERT_TRUE(set_member_tinfo(idati, get_struc(a), get_member(get_struc(a), 0), 0, to_b.c_str(),
                               nullptr, SET_MEMTI_MAY_DESTROY));
  ASSERT_TRUE(set_member_tinfo(idati, get_struc(b), get_member(get_struc(b), 0), 0, to_a.c_str(),
                               nullptr, SET_MEMTI_MAY_DESTROY));
  EXPECT_FALSE(show_vt(a));
  EXPECT_FALSE(show_vt(BADADDR));
  EXPECT_FALSE(show_vt(later)) << "no comment, no first member";
}

TEST_F(add_vt_test, show_vt_lists_the_table_a_class_points_to) {
  ASSERT_TRUE(set_name(TABLE, "Shape_VT_"));
  // The label sits on the fourth slot and ends the table after three, so F3 must not be listed.
  ASSERT_TRUE(set_name(TABLE + 12, "next_table"));
  slots(TABLE, {F1, DATA_START, F1, F3});  // data skipped, repeats kept, F3 after the label
  ASSERT_TRUE(add_vt(get_struc_idx(shape)));
  output_capture out;
  EXPECT_TRUE(show_vt(shape));
  EXPECT_NE(out.text().find("virtual table"), std::string::npos) << out.text();
  const std::string &t = out.text();
  // Searching on from first + 1 finds the repeated entry. If the first search fails, npos + 1
  // wraps to 0 and the second search fails as well, so one check covers both.
  size_t first = t.find("f1"), second = t.find("f1", first + 1);
  EXPECT_NE(second, std::string::npos) << t;
  EXPECT_EQ(t.find("f3"), std::string::npos) << t;
}

TEST_F(add_vt_test, walks_end_at_the_end_of_the_database) {
  // The last two dwords of the last segment, nothing named after them.
  const ea_t last = DATA_END - 8;
  // Two four-byte slots fill the segment exactly. No zero, label or bad value follows, so the
  // walks must stop because the next slot would lie at DATA_END.
  slots(last, {F1, F2});
  int counter = 0;
  tid_t vt = build_vtable_struct(last, "Last_VT", BADADDR, &counter);
  ASSERT_NE(vt, BADADDR);
  EXPECT_EQ(counter, 2);
  output_capture out;
  EXPECT_TRUE(show_vt(vt));
  EXPECT_NE(out.text().find("f2"), std::string::npos) << out.text();
}
