// The class commands: which structures "Import from Structures" takes and what it reads from
// their tables, constructors and destructors from the table's references, the first argument
// of a class function, and the scan for functions that take a structure.
#include "classes/class_commands.hpp"

#include "classes_fixture.hpp"
#include "core/helpers.hpp"
#include "core/struct_lookup.hpp"

namespace {

constexpr ea_t F1 = TEXT_START, F2 = TEXT_START + 0x10, F3 = TEXT_START + 0x20,
               THUNK = TEXT_START + 0x30, CTOR = TEXT_START + 0x40, DTOR = TEXT_START + 0x50;
constexpr ea_t TABLE = DATA_START + 0x100, POINTER = DATA_START + 0x40;

class class_commands_test : public class_store_fixture {
 protected:
  void SetUp() override {
    class_store_fixture::SetUp();
    function(F1, "f1");
    function(F2, "f2");
    function(F3, "f3");
    function(CTOR, "ctor");
    function(DTOR, "dtor");
    // jmp [POINTER], which holds f3
    function(THUNK, "j_f3", FUNC_THUNK);
    ASSERT_TRUE(set_thunk_target(get_func(THUNK), F3));
    slots(POINTER, {F3});
    ASSERT_TRUE(add_dref(THUNK, POINTER, dr_R));
  }
  // A table structure bound to the table at `table`.
  static tid_t table_struc(const char *name, ea_t table) {
    tid_t id = structure(name);
    EXPECT_TRUE(set_struc_cmt(id, qformat("@0x%X", table).c_str(), true));
    EXPECT_EQ(add_struc_member(get_struc(id), "slot0", 0, dwrdflag(), nullptr, 4),
              STRUC_ERROR_MEMBER_OK);
    return id;
  }
  // A structure whose first member is named `first`, typed as a pointer to `points_to` when
  // that is given.
  static tid_t class_struc(const char *name, const char *first, const char *points_to = nullptr) {
    tid_t id = structure(name);
    struc_t *sptr = get_struc(id);
    EXPECT_EQ(add_struc_member(sptr, first, 0, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
    EXPECT_EQ(add_struc_member(sptr, "n", 4, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
    if (points_to != nullptr) {
      typestring ptr = make_pointer(numbered_type_ref(points_to));
      EXPECT_TRUE(set_member_tinfo(idati, sptr, get_member(sptr, 0), 0, ptr.u_str(), nullptr,
                                   SET_MEMTI_MAY_DESTROY));
    }
    return id;
  }
  static qvector<tid_t> listed() {
    qvector<tid_t> ids;
    for (uval_t i = first_class_index(); i != uval_t(-1); i = next_class_index(i))
      ids.push_back(class_struc_at(i));
    return ids;
  }
  static void prototype(ea_t ea, const char *decl) {
    qtype type, fields;
    ASSERT_TRUE(parse_decl(idati, decl, nullptr, &type, &fields, PT_VAR)) << decl;
    ASSERT_TRUE(apply_tinfo(idati, ea, type.c_str(), fields.c_str(), TINFO_DEFINITE));
  }
  static qstring prototype_of(ea_t ea) {
    qtype type, fields;
    if (!get_tinfo(ea, &type, &fields)) return "<none>";
    return print_type(idati, type.c_str(), get_name_str(ea).c_str(), fields.c_str());
  }
};

}  // namespace

TEST_F(class_commands_test, import_takes_structures_by_their_first_member) {
  struct name_case {
    const char *structure;
    const char *first_member;
    bool taken;
  };
  const name_case cases[] = {
      {"lower", "vt", true},        {"mixed", "VTable", true},
      {"inner", "objvt_ptr", true}, {"upper_inner", "objVT_x", true},
      {"prefixed", "pVT", false},   {"plain", "field", false},
      {"odd_case", "vTbl", true},   {"odd_inner", "xVt_", true},
      {"near", "wt_x", false},
  };
  qvector<tid_t> expected;
  for (const name_case &c : cases) {
    tid_t id = class_struc(c.structure, c.first_member);
    if (c.taken) expected.push_back(id);
  }
  structure("empty");
  EXPECT_TRUE(import_from_structures());
  EXPECT_EQ(listed(), expected);
  // Without a table structure behind the member the classes stay without table or functions.
  for (tid_t id : expected) {
    class_info_t *ci = find_class(id);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(ci->vtable, BADADDR);
    EXPECT_TRUE(ci->functions.empty());
  }
}

TEST_F(class_commands_test, import_reads_the_table_and_its_references) {
  // f1, the thunk, a zero and a data pointer (passed over), f2; the next table's label ends it.
  slots(TABLE, {F1, THUNK, 0, DATA_START, F2, F1});
  ASSERT_TRUE(set_name(TABLE + 20, "next_VT_"));
  ASSERT_TRUE(add_dref(CTOR + 4, TABLE, dr_O));
  ASSERT_TRUE(add_dref(DTOR + 4, TABLE, dr_O));
  ASSERT_TRUE(add_dref(DATA_START + 0x10, TABLE, dr_O));  // not from a function
  table_struc("A_VT", TABLE);
  tid_t a = class_struc("A", "VT", "A_VT");

  const qvector<ea_t> expected = {F1, THUNK, F3, POINTER, F2, CTOR, DTOR};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_TRUE(import_from_structures());
    EXPECT_EQ(listed(), qvector<tid_t>{a});
    class_info_t *ci = find_class(a);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(ci->vtable, TABLE);
    EXPECT_EQ(ci->functions, expected);
  }
  // What was found is stored.
  reset_classes();
  open_classes_node();
  ASSERT_NE(find_class(a), nullptr);
  EXPECT_EQ(find_class(a)->functions, expected);
}

// Running the import again as the database grows: whatever the second run finds is stored,
// as the first run's findings were.
TEST_F(class_commands_test, a_second_import_stores_what_it_adds) {
  constexpr ea_t OTHER_TABLE = DATA_START + 0x200;
  struct growth_case {
    const char *what;
    void (*grow)(tid_t table_struc);
    ea_t vtable;
    qvector<ea_t> functions;
  };
  const growth_case cases[] = {
      {"nothing new", [](tid_t) {}, TABLE, {F1, F2}},
      {"a constructor",
       [](tid_t) { ASSERT_TRUE(add_dref(CTOR + 4, TABLE, dr_O)); },
       TABLE,
       {F1, F2, CTOR}},
      {"a slot filled",
       [](tid_t) {
         put_long(TABLE + 8, F3);
         doDwrd(TABLE + 8, 4);
       },
       TABLE,
       {F1, F2, F3}},
      {"the table moved",
       [](tid_t vt) {
         ASSERT_TRUE(set_struc_cmt(vt, qformat("@0x%X", OTHER_TABLE).c_str(), true));
       },
       OTHER_TABLE,
       {F1, F2}},
  };
  for (const growth_case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    slots(TABLE, {F1, F2, 0});
    ASSERT_TRUE(set_name(TABLE + 12, "next_VT_"));
    slots(OTHER_TABLE, {F2});
    ASSERT_TRUE(set_name(OTHER_TABLE + 4, "other_next_VT_"));
    tid_t vt = table_struc("A_VT", TABLE);
    tid_t a = class_struc("A", "VT", "A_VT");
    ASSERT_TRUE(import_from_structures());
    c.grow(vt);
    ASSERT_TRUE(import_from_structures());
    ASSERT_NE(find_class(a), nullptr);
    EXPECT_EQ(find_class(a)->vtable, c.vtable);
    EXPECT_EQ(find_class(a)->functions, c.functions);
    reset_classes();
    open_classes_node();
    ASSERT_NE(find_class(a), nullptr);
    EXPECT_EQ(find_class(a)->vtable, c.vtable);
    EXPECT_EQ(find_class(a)->functions, c.functions);
  }
}

TEST_F(class_commands_test, classes_past_the_cache_are_listed_with_the_records_they_have) {
  slots(TABLE, {F1, F2});
  table_struc("A_VT", TABLE);
  // Classes read before fill the cache.
  for (size_t i = 0; i < classes_cache_capacity; ++i) {
    tid_t id = add_class(class_struc(qformat("filler%u", unsigned(i)).c_str(), "vt"));
    ASSERT_NE(find_class(id), nullptr);
  }
  tid_t late = class_struc("late", "VT", "A_VT");
  EXPECT_TRUE(import_from_structures());
  EXPECT_EQ(class_count(), classes_cache_capacity + 1);
  EXPECT_EQ(class_struc_at(classes_cache_capacity), late);
  EXPECT_EQ(find_class(late), nullptr) << "the cache is full";
  // The cache cannot hold its record, so the import does not fill it in.
  reset_classes();
  open_classes_node();
  class_info_t *ci = find_class(late);
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->vtable, BADADDR);
  EXPECT_TRUE(ci->functions.empty());
}

TEST_F(class_commands_test, a_table_without_a_label_after_it_ends_with_the_database) {
  const ea_t table = DATA_END - 8;
  slots(table, {F1, F2});
  table_struc("B_VT", table);
  tid_t b = class_struc("B", "vt", "B_VT");
  EXPECT_TRUE(import_from_structures());
  ASSERT_NE(find_class(b), nullptr);
  EXPECT_EQ(find_class(b)->functions, (qvector<ea_t>{F1, F2}));
}

TEST_F(class_commands_test, constructors_need_a_table) {
  class_info_t *ci = make_class("one", BADADDR, {F1});
  EXPECT_FALSE(add_ctors_dtors(ci));
  EXPECT_EQ(ci->functions, qvector<ea_t>{F1});
  EXPECT_FALSE(add_ctors_dtors(nullptr));

  // References from outside functions do not count; one from a function already listed does.
  ci->vtable = TABLE;
  ASSERT_TRUE(add_dref(DATA_START + 0x10, TABLE, dr_O));
  EXPECT_FALSE(add_ctors_dtors(ci));
  ASSERT_TRUE(add_dref(F1 + 4, TABLE, dr_O));
  EXPECT_TRUE(add_ctors_dtors(ci));
  EXPECT_EQ(ci->functions, qvector<ea_t>{F1});
}

TEST_F(class_commands_test, first_argument_becomes_a_pointer_to_the_class) {
  make_class("one", BADADDR, {F1, F2, F3});
  prototype(F1, "int __thiscall f1(void *self, int n);");
  prototype(F2, "int __cdecl f2(void);");
  struct arg_case {
    uval_t func_index;
    bool done;
    const char *after;
  };
  const arg_case cases[] = {
      {0, true, "int __thiscall f1(one *self, int n)"},
      {1, false, "int __cdecl f2()"},
      // f3 has no prototype, and a trivial guess is not enough to go on.
      {2, false, "<none>"},
  };
  for (const arg_case &c : cases) {
    SCOPED_TRACE(c.func_index);
    class_place_t place(0, function_line_section, c.func_index);
    EXPECT_EQ(set_first_arg_type(place), c.done);
    EXPECT_EQ(prototype_of(find_class(get_struc_id("one"))->functions[c.func_index]), c.after);
  }
  // Not a function line, or past the functions: nothing.
  EXPECT_FALSE(set_first_arg_type(class_place_t(0, vftable_line_section, 0)));
  EXPECT_FALSE(set_first_arg_type(class_place_t(0, function_line_section, 3)));
  EXPECT_FALSE(set_first_arg_type(class_place_t(5, function_line_section, 0)));
}

TEST_F(class_commands_test, functions_that_take_a_structure) {
  tid_t one = structure("one");
  structure("other");
  prototype(F1, "int __cdecl f1(one *a, int n, one *b);");
  prototype(F2, "void __cdecl f2(other *o);");
  prototype(F3, "void __cdecl f3(one **pp);");
  prototype(CTOR, "void __cdecl ctor(int n);");
  // DTOR has no prototype; the thunk's guess is f3's prototype.
  EXPECT_EQ(functions_taking_struct(one), (qvector<ea_t>{F1, F1, F3, THUNK}));
  EXPECT_TRUE(functions_taking_struct(BADADDR).empty());
}
