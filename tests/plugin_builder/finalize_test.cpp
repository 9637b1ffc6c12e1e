// Creating the new type (naming, the declaration dialog and its loop) and finalizing a scan:
// which variables get which type, what cancelling leaves.
#include <gtest/gtest.h>

#include <string>

#include "builder/finalize.hpp"
#include "builder/ptr_checker.hpp"
#include "builder/struct_type.hpp"
#include "support/plugin_fixture.hpp"
#include "ui/scripted_user.hpp"

namespace {

// Drives type creation and the finalizing of a scan with a scripted user in place of the
// declaration dialog. Answers are queued before the call that asks: yes accepts the offered
// declaration, text replaces it, and cancel gives up. The first group of tests hands a small
// ready-made layout to create_struct_type, and the second scans pseudocode into a builder and
// passes it to finalize_structure. Results are read back from the database as printed local types,
// structure ids and variable types.
void answer_yes() { ui::queue_answer({ui::answer_kind::yes, {}, {}}); }
void answer_cancel() { ui::queue_answer({ui::answer_kind::cancel, {}, {}}); }
void answer_text(const char *text) { ui::queue_answer({ui::answer_kind::text, text, {}}); }

std::string local_type_text(const char *name) {
  const type_t *type = nullptr;
  const p_list *fields = nullptr;
  // Zero means that no such type exists, and returning text for it lets a test compare absence
  // like any other result.
  if (get_named_type(idati, name, NTF_TYPE, &type, &fields) == 0) return "<none>";
  return print_type(idati, type, name, fields).c_str();
}

// A structure {int; char} as a serialized description.
void two_members(qtype *type, qtype *fields) {
  new_struc_t b;
  b.add_candidate(b.field_at(0), typestring(qtype(1, BTF_INT)));
  b.add_candidate(b.field_at(4), typestring(qtype(1, BTF_CHAR)));
  strtype_info_t desc;
  layout_fields(b.fields.begin(), b.fields.end(), 0, 0, &desc);
  // The int covers bytes 0 to 3 and the char sits at 4, so the members touch and the printed type
  // shows no filler between them.
  ASSERT_TRUE(fill_gaps(&desc));
  ASSERT_TRUE(serialize_strtype(desc, type, fields));
}

class create_type : public plugin_database_test {
 protected:
  void TearDown() override {
    // A test that stops early can leave answers in the queue, and the next test's first dialog
    // would take them.
    ui::clear_answers();
    plugin_database_test::TearDown();
  }
};

TEST_F(create_type, names_take_the_first_free_number) {
  qtype type, fields;
  two_members(&type, &fields);
  // The same description is stored twice. The first round occupies struct_obj_0, so the second has
  // to move on to struct_obj_1.
  for (const char *expected : {"struct_obj_0", "struct_obj_1"}) {
    answer_yes();
    typestring out;
    ASSERT_TRUE(create_struct_type("obj", &out, type, fields));
    EXPECT_EQ(local_type_text(expected),
              std::string("struct {int field_0; char field_4;} ") + expected);
    EXPECT_NE(get_struc_id(expected), BADADDR);  // imported into the structure list
    EXPECT_EQ(out.print(), expected);
  }
}

TEST_F(create_type, cancel_creates_nothing) {
  qtype type, fields;
  two_members(&type, &fields);
  // The count is compared afterwards, so a type stored before the cancel took effect would show
  // up.
  const uint32 types_before = get_ordinal_qty(idati);
  answer_cancel();
  typestring out;
  EXPECT_FALSE(create_struct_type("obj", &out, type, fields));
  EXPECT_EQ(get_ordinal_qty(idati), types_before);
  EXPECT_EQ(get_struc_qty(), 0u);
}

TEST_F(create_type, the_user_may_rename_the_type_in_the_dialog) {
  qtype type, fields;
  two_members(&type, &fields);
  // The user's text replaces the whole offer, members included: the char becomes an int and the
  // default name is never stored.
  answer_text("struct renamed { int a; int b; };");
  typestring out;
  ASSERT_TRUE(create_struct_type("obj", &out, type, fields));
  EXPECT_EQ(local_type_text("renamed"), "struct {int a; int b;} renamed");
  EXPECT_EQ(local_type_text("struct_obj_0"), "<none>");
}

TEST_F(create_type, a_bad_declaration_or_a_taken_name_asks_again_with_the_users_text) {
  declare_types("struct taken { int x; };");
  qtype type, fields;
  two_members(&type, &fields);
  // The three answers feed three dialogs in turn. The first two fail for different reasons,
  // parsing and storing, and both lead back to the dialog; the third ends the loop.
  answer_text("struct oops { int a };");    // does not parse
  answer_text("struct taken { int a; };");  // cannot be stored
  answer_text("struct fine { int a; };");
  output_capture out;
  typestring out_type;
  ASSERT_TRUE(create_struct_type("obj", &out_type, type, fields));
  EXPECT_EQ(local_type_text("fine"), "struct {int a;} fine");
  EXPECT_NE(out.text().find("Could not create taken, maybe it already exists?"), std::string::npos)
      << out.text();
  // Each dialog after a failure shows what the user typed.
  EXPECT_NE(out.text().find("default \"struct oops { int a };\""), std::string::npos);
  EXPECT_NE(out.text().find("default \"struct taken { int a; };\""), std::string::npos);
}

// ---------------------------------------------------------------------------------------------

class finalize : public create_type {
 protected:
  // f scans a1 and follows v1 = a1 + 16, which points at a dword member, and v2 = a1 + 18,
  // which points inside it; g receives a1 and reads through it.
  void SetUp() override {
    create_type::SetUp();
    build_database({{"f", "int __cdecl f(int a1)",
                     "int __cdecl f(int a1)\n{\n  int v1; // esi\n  int v2; // edi\n\n"
                     "  *(_DWORD *)(a1 + 4) = 0;\n  *(_DWORD *)(a1 + 16) = 1;\n  v1 = a1 + 16;\n"
                     "  v2 = a1 + 18;\n  return g(a1);\n}\n"},
                    {"g", "int __cdecl g(int a1)",
                     "int __cdecl g(int a1)\n{\n  return *(_DWORD *)(a1 + 8);\n}\n"}},
                   nullptr);
  }
  new_struc_t builder;
};

TEST_F(finalize, types_the_cursor_variable_and_the_followed_ones) {
  vdui_t *vu = open_view("f");
  ASSERT_NE(vu, nullptr);
  ASSERT_TRUE(put_cursor(vu, "a1 + 4"));
  ASSERT_TRUE(scan_variable(*vu, &builder));
  vdui_t *g = open_pseudocode(function_address("g"), -1);
  ASSERT_TRUE(put_cursor(g, "a1 +"));
  // This scan adds to the same builder, so the member at 8, read only in g, joins those f writes
  // at 4 and 16.
  ASSERT_TRUE(scan_variable(*g, &builder));
  // The target comes from the view and its cursor, so f is opened again with the cursor back on
  // a1.
  vu = open_view("f");
  ASSERT_TRUE(put_cursor(vu, "a1 + 4"));
  answer_yes();
  ASSERT_TRUE(finalize_structure(*vu, builder));
  // Success empties the builder, in contrast to a cancel, which leaves it as it was.
  EXPECT_TRUE(builder.is_empty());
  // The accesses at 4, 8 and 16 give the dwords. Bytes 0 to 3 and 12 to 15 are covered by _BYTE
  // members, and names carry hexadecimal offsets, so 12 is fC and 16 is field_10.
  EXPECT_EQ(local_type_text("struct_a1_0"),
            "struct {_BYTE field_0; _BYTE f1[3]; _DWORD field_4; _DWORD field_8; _BYTE fC[4]; "
            "_DWORD field_10;} struct_a1_0");
  vu = open_view("f");
  EXPECT_EQ(lvar_type_text(vu, "a1"), "struct_a1_0 *");
  EXPECT_EQ(lvar_type_text(vu, "v1"), "_DWORD *");  // the member at 16
  EXPECT_EQ(lvar_type_text(vu, "v2"), "int");       // 18 is inside that member
  // Both scanned functions receive the type, not just the one shown when finalizing.
  EXPECT_EQ(lvar_type_text(open_view("g"), "a1"), "struct_a1_0 *");
}

TEST_F(finalize, cancel_keeps_the_builder_and_the_database) {
  vdui_t *vu = open_view("f");
  ASSERT_TRUE(put_cursor(vu, "a1 + 4"));
  ASSERT_TRUE(scan_variable(*vu, &builder));
  // Field count, type count and the type of a1 are compared after the cancel, so partial work in
  // the builder, the type library or the pseudocode would be noticed.
  const auto fields_before = builder.field_count();
  const uint32 types_before = get_ordinal_qty(idati);
  answer_cancel();
  EXPECT_FALSE(finalize_structure(*vu, builder));
  EXPECT_EQ(builder.field_count(), fields_before);
  EXPECT_EQ(get_ordinal_qty(idati), types_before);
  EXPECT_EQ(lvar_type_text(open_view("f"), "a1"), "int");
}

TEST_F(finalize, nothing_to_build_or_no_target_does_nothing) {
  vdui_t *vu = open_view("f");
  ASSERT_TRUE(put_cursor(vu, "a1 + 4"));
  output_capture out;
  EXPECT_FALSE(finalize_structure(*vu, builder));  // empty builder: no dialog
  // No answer is queued here, and the absence of "asktext" from the output shows that the builder
  // was found empty before the dialog came up.
  EXPECT_EQ(out.text().find("asktext"), std::string::npos) << out.text();
  // The builder is filled first, so the refusal that follows can only be due to the cursor, and
  // the scan has to survive it.
  ASSERT_TRUE(scan_variable(*vu, &builder));
  ASSERT_TRUE(put_cursor(vu, "0;"));  // a number: neither a variable nor a named global
  EXPECT_FALSE(finalize_structure(*vu, builder));
  EXPECT_FALSE(builder.is_empty());
}

}  // namespace
