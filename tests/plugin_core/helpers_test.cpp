// The shared helpers: the structure behind a type, numbered type references, variable typing
// with the acceptance check, the name under the cursor, and a variable's index.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/helpers.hpp"
#include "temp_database.hpp"
#include "ui/transcript.hpp"

namespace {

// Parses one declaration of a variable and gives its type.
typestring declared_type(const char *decl) {
  // A failed parse is reported with EXPECT, because ASSERT cannot be used in a function that
  // returns a value. The test then goes on with whatever type and fields hold. The variable's name
  // is parsed but dropped.
  qstring name;
  qtype type, fields;
  EXPECT_TRUE(parse_decl(idati, decl, &name, &type, &fields, PT_VAR | PT_SIL))
      << decl << ": " << parse_decl_error();
  return typestring(type, fields);
}

class TypeHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    new_database();
    // The declarations go into the local types only. No structure is in the structure list yet, so
    // a test can see a lookup import one.
    ASSERT_EQ(parse_decls(idati,
                          "struct S { int a; int b; };\n"
                          "union U { int i; char c; };\n"
                          "typedef struct S S_alias;\n"
                          "typedef S_alias S_alias2;\n"
                          "typedef int counter;\n"
                          "typedef struct S *S_ptr;\n"
                          "typedef S_ptr S_ptrs[2];\n"
                          "typedef union U *U_ptr;\n",
                          PT_SIL),
              0)
        << parse_decl_error();
  }
  void TearDown() override { close_database(); }
};

TEST_F(TypeHelpersTest, StructureIdIsTheSameThroughPointersArraysAndTypedefs) {
  ASSERT_EQ(get_struc_id("S"), BADADDR) << "S must start out among the local types only";
  // This first lookup does the import: S had no structure id before the call and has one after it.
  // The loop below must then keep finding that same id, and the quantity of 1 at the end shows
  // that no lookup added a second copy.
  tid_t s = struc_id_of_type(declared_type("struct S v;"));
  ASSERT_NE(s, BADADDR);
  EXPECT_EQ(get_struc_id("S"), s) << "the structure was imported into the structure list";
  // The declarations mix the layers to be peeled. For example, "S_ptrs *v[2]" is an array of two
  // pointers to S_ptrs, itself an array of two S_ptr, each a pointer to S, so typedefs have to be
  // resolved between the pointer and array steps.
  for (const char *decl :
       {"struct S *v;", "struct S **v;", "struct S v[4];", "struct S *v[3];", "struct S (*v)[2];",
        "S_alias v;", "S_alias *v;", "S_alias2 *v[2];", "S_ptr *v;", "S_ptrs *v[2];"})
    EXPECT_EQ(struc_id_of_type(declared_type(decl)), s) << decl;
  EXPECT_EQ(get_struc_qty(), 1u) << "importing again adds nothing";
}

TEST_F(TypeHelpersTest, TypesWithoutAStructureGiveNone) {
  // The union cases all reach U through a pointer and give BADADDR, while the next test gets an id
  // for a plain "union U v". Code that handles both must keep that difference.
  for (const char *decl : {"int v;", "int *v;", "counter *v;", "char v[8];", "void *v;",
                           "union U *v;", "int (*v)(int);", "U_ptr v;", "U_ptr *v[2];"})
    EXPECT_EQ(struc_id_of_type(declared_type(decl)), BADADDR) << decl;
  EXPECT_EQ(struc_id_of_type(typestring()), BADADDR);
}

TEST_F(TypeHelpersTest, UnionBitOfStructures) {
  tid_t s = struc_id_of_type(declared_type("struct S v;"));
  tid_t u = struc_id_of_type(declared_type("union U v;"));
  ASSERT_NE(u, BADADDR) << "a reference to a union imports it";
  EXPECT_FALSE(is_union_struc(s));
  EXPECT_TRUE(is_union_struc(u));
  EXPECT_FALSE(is_union_struc(BADADDR));
}

TEST_F(TypeHelpersTest, NumberedReferenceFollowsTheOrdinal) {
  typestring ref = numbered_type_ref("S");
  qstring name;
  ASSERT_TRUE(ref.get_type_name(&name));
  EXPECT_EQ(name, qformat("#%u", get_type_ordinal(idati, "S")));
  EXPECT_TRUE(ref.is_struct());
  // S has two 4-byte int members, so the reference resolves to 8 bytes although its type holds
  // only a number.
  EXPECT_EQ(ref.size(), 8u);
}

TEST_F(TypeHelpersTest, TypeQueries) {
  // An array of three pointers to S: 3 * 4 = 12 bytes. The first strip takes off the array and
  // leaves a pointer, the second leaves the structure, and the third has nothing to take off and
  // returns false.
  typestring t = declared_type("S_alias *v[3];");
  EXPECT_TRUE(is_array_type(t));
  EXPECT_FALSE(is_ptr_type(t));
  EXPECT_EQ(type_size(t), 12u);
  ASSERT_TRUE(strip_ptr_or_array(&t));
  EXPECT_TRUE(is_ptr_type(t));
  ASSERT_TRUE(strip_ptr_or_array(&t));
  EXPECT_TRUE(is_struct_type(t));
  EXPECT_FALSE(is_ptr_or_array_type(t));
  EXPECT_FALSE(strip_ptr_or_array(&t));
  EXPECT_TRUE(is_struct_type(t)) << "a failed strip leaves the type as it was";
}

// ---------------------------------------------------------------------------------------------
// Helpers that work on a pseudocode view, over a small database with one function.

constexpr ea_t use_ea = 0x401000;
// This address starts out named "scratch" in the database below. It becomes unnamed only in the
// test that deletes the name.
constexpr ea_t unnamed_global = 0x403020;

// The body reads counter before scratch, and tests pick global objects by that order: the first
// cot_obj is 0x403000 and the second 0x403020. Swapping the two lines would break them.
const char *const view_database = R"qdb({
  "format": "quillon-database",
  "version": 1,
  "info": {"processor": "metapc", "entry": "0x401000", "size_i": 4, "defalign": 0},
  "segments": [
    {"name": ".text", "start": "0x401000", "end": "0x401100", "class": "CODE", "perm": "rx"},
    {"name": ".data", "start": "0x403000", "end": "0x403100", "class": "DATA", "perm": "rw",
     "dwords": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}
  ],
  "items": [
    {"ea": "0x401000", "kind": "code", "size": 16},
    {"ea": "0x403000", "kind": "dword"},
    {"ea": "0x403020", "kind": "dword"}
  ],
  "functions": [
    {"start": "0x401000", "end": "0x401010", "name": "use",
     "prototype": "int __cdecl use(int a1)",
     "pseudocode": ["int __cdecl use(int a1)",
                    "{",
                    "  int v1; // esi",
                    "",
                    "  v1 = a1 + counter;",
                    "  return v1 + scratch;",
                    "}"]}
  ],
  "names": {"0x403000": "counter", "0x403020": "scratch"}
})qdb";

// Finds the first expression of a kind in a function's tree.
struct find_expr_t : public ctree_visitor_t {
  ctype_t wanted;
  cexpr_t *found = nullptr;
  explicit find_expr_t(ctype_t op) : ctree_visitor_t(CV_FAST), wanted(op) {}
  // A nonzero result ends the walk, so found keeps the first match. It stays nullptr when the tree
  // has no expression of the wanted kind.
  int idaapi visit_expr(cexpr_t *e) override {
    if (e->op != wanted) return 0;
    found = e;
    return 1;
  }
};

class ViewHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qstring error;
    ASSERT_TRUE(file_.open(view_database, &error)) << error;
    // The sink is set before the view opens, so that a failed open can show in output_ what the
    // host printed.
    ui::set_transcript_sink([this](const char *text, size_t len) { output_.append(text, len); });
    vu_ = open_pseudocode(use_ea, -1);
    ASSERT_NE(vu_, nullptr) << output_;
  }
  void TearDown() override {
    ui::reset_transcript_sink();
    close_database();
  }

  // Gives the match at index nth, counted from 0, or nullptr if there are too few. For
  // first(cot_obj, 1) the first walk finds counter and turns it into cot_empty, so the second walk
  // finds scratch. The skipped expressions stay changed in the view's tree, so later calls in the
  // same test no longer find them.
  cexpr_t *first(ctype_t op, int nth = 0) {
    cexpr_t *e = nullptr;
    for (int i = 0; i <= nth; ++i) {
      find_expr_t f(op);
      f.apply_to(&vu_->cfunc->body, nullptr);
      e = f.found;
      if (e == nullptr || i == nth) break;
      // Looks past the found one by marking it away for the next walk.
      e->op = cot_empty;
    }
    return e;
  }
  // Puts an expression under the cursor without moving it: citype and e are set together, since e
  // is meaningful only while citype says VDI_EXPR.
  void point_at(cexpr_t *e) {
    vu_->item.citype = VDI_EXPR;
    vu_->item.e = e;
  }
  // The pointer leads into the function's own variable list, so look the variable up again after
  // anything that may rebuild that list, such as a type change.
  lvar_t *var_named(const char *name) {
    lvars_t *vars = vu_->cfunc->get_lvars();
    int i = vars->find_by_name(name);
    return i < 0 ? nullptr : &(*vars)[i];
  }

  temp_database_file file_;
  qstring output_;
  vdui_t *vu_ = nullptr;
};

TEST_F(ViewHelpersTest, RejectedTypePrintsAndChangesNothing) {
  lvar_t *v1 = var_named("v1");
  ASSERT_NE(v1, nullptr);
  typestring before = v1->type();
  // A 16-byte array is offered to v1, a 4-byte int in a register, so the type has to be refused.
  typestring wide = declared_type("char v[16];");
  output_.clear();
  EXPECT_FALSE(set_var_type(vu_, v1, &wide));
  EXPECT_NE(output_.find("type not accepted\n"), qstring::npos) << output_;
  v1 = var_named("v1");
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(v1->type(), before);
}

TEST_F(ViewHelpersTest, AcceptedTypeIsSetThroughTheView) {
  // A pointer has the same 4 bytes as the int it replaces, so v1 can take it.
  typestring ptr = declared_type("int *v;");
  EXPECT_TRUE(set_var_type(vu_, var_named("v1"), &ptr));
  lvar_t *v1 = var_named("v1");
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(v1->type(), ptr);
  EXPECT_EQ(output_.find("type not accepted"), qstring::npos);
}

TEST_F(ViewHelpersTest, MissingPartsAreRefusedSilently) {
  typestring t = declared_type("int v;");
  output_.clear();
  EXPECT_FALSE(set_var_type(nullptr, var_named("v1"), &t));
  EXPECT_FALSE(set_var_type(vu_, nullptr, &t));
  EXPECT_FALSE(set_var_type(vu_, var_named("v1"), nullptr));
  // Empty output tells these refusals from a rejected type, which prints a message.
  EXPECT_EQ(output_, "");
}

TEST_F(ViewHelpersTest, NameOfVariableAndOfNamedGlobal) {
  qstring name = "untouched";
  lvar_t *var = nullptr;
  ea_t ea = 0;
  cexpr_t *v = first(cot_var);
  ASSERT_NE(v, nullptr);
  point_at(v);
  ASSERT_TRUE(name_under_cursor(*vu_, &name, &var, &ea));
  EXPECT_EQ(var, &v->v.getv());
  EXPECT_EQ(name, var->name);
  EXPECT_EQ(ea, BADADDR);

  cexpr_t *obj = first(cot_obj);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(obj->obj_ea, 0x403000u);
  point_at(obj);
  // var and ea still hold the results of the lookup before, so the checks below show that a
  // successful call sets both: nullptr in var for a global, just as ea became BADADDR for a
  // variable.
  ASSERT_TRUE(name_under_cursor(*vu_, &name, &var, &ea));
  EXPECT_EQ(name, "counter");
  EXPECT_EQ(var, nullptr);
  EXPECT_EQ(ea, 0x403000u);
}

TEST_F(ViewHelpersTest, UnnamedGlobalGivesNoNameAndLeavesTheOutputs) {
  cexpr_t *obj = first(cot_obj, 1);
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(obj->obj_ea, unnamed_global);
  // The name goes after decompiling: the tree keeps the object, the database has no name.
  ASSERT_TRUE(del_global_name(unnamed_global));
  ASSERT_EQ(get_name_str(unnamed_global), "");
  point_at(obj);
  qstring name = "untouched";
  // The fixture's address serves only as a recognisable value to compare with afterwards; it is
  // never followed. Together with "untouched" and 1 it shows that a failed call writes none of its
  // outputs.
  lvar_t *var = reinterpret_cast<lvar_t *>(this);
  ea_t ea = 1;
  EXPECT_FALSE(name_under_cursor(*vu_, &name, &var, &ea));
  EXPECT_EQ(name, "untouched");
  EXPECT_EQ(var, reinterpret_cast<lvar_t *>(this));
  EXPECT_EQ(ea, 1u);
}

TEST_F(ViewHelpersTest, NothingUnderTheCursorGivesNoName) {
  vu_->item.clear();
  EXPECT_FALSE(name_under_cursor(*vu_, nullptr, nullptr, nullptr));
  // An addition is a valid expression but has no name of its own, so it fails like the empty item
  // above.
  point_at(first(cot_add));
  EXPECT_FALSE(name_under_cursor(*vu_, nullptr, nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------------
// jump_to_line

TEST(JumpToLine, MovesTheKeyboardPositionOfALineViewer) {
  new_database();
  strvec_t lines = {simpleline_t("zero"), simpleline_t("one"), simpleline_t("two"),
                    simpleline_t("three")};
  // The last place is inclusive: four lines give numbers 0 to 3. The viewer gets lines by address,
  // and the form is closed before the vector goes out of scope.
  simpleline_place_t first(0), last(uint32(lines.size() - 1));
  HWND hwnd = nullptr;
  TForm *form = create_tform("lines", &hwnd);
  ASSERT_NE(form, nullptr);
  TCustomControl *viewer = create_custom_viewer("lines", form, &first, &last, &first, 0, &lines);
  ASSERT_NE(viewer, nullptr);
  open_tform(form, 0);
  ASSERT_TRUE(jump_to_line(viewer, 2, 3, 0));
  int x = -1, y = -1;
  // The viewer hands back a general place, so the cast is needed to read the line number, and it
  // gives nullptr for a place of another kind.
  const auto *at =
      dynamic_cast<const simpleline_place_t *>(get_custom_viewer_place(viewer, false, &x, &y));
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->n, 2u);
  EXPECT_EQ(x, 3);
  EXPECT_FALSE(jump_to_line(nullptr, 1, 0, 0));
  close_tform(form, 0);
  close_database();
}

// ---------------------------------------------------------------------------------------------
// lvar_index

TEST(LvarIndex, PositionInTheList) {
  lvars_t vars;
  vars.resize(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lvar_index(&vars, &vars[i]), i);
}

// The host shows a fatal error in the transcript; the child sends it to stderr, where the
// death test reads it.
void transcript_to_stderr() {
  ui::set_transcript_sink([](const char *text, size_t len) { fwrite(text, 1, len, stderr); });
}

TEST(LvarIndexDeathTest, BrokenInvariantsAreInternalErrorsWithTheirCodes) {
  lvars_t vars;
  vars.resize(2);
  // A valid variable that is not an element of vars, so it has no index there. In each case below
  // the sink is replaced inside the death test's statement, which runs in the child, leaving the
  // parent's sink as it was.
  lvar_t stranger;
  EXPECT_EXIT((transcript_to_stderr(), lvar_index(nullptr, &vars[0])), testing::ExitedWithCode(3),
              "internal error 3");
  EXPECT_EXIT((transcript_to_stderr(), lvar_index(&vars, nullptr)), testing::ExitedWithCode(3),
              "internal error 4");
  EXPECT_EXIT((transcript_to_stderr(), lvar_index(&vars, &stranger)), testing::ExitedWithCode(3),
              "internal error 2");
}

}  // namespace
