// Negative-offset casts: the built ctree the pass leaves, the choices it remembers, the popup
// predicate, and the user's choice through the prompt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis/negative_casts.hpp"
#include "analysis/references_index.hpp"
#include "core/helpers.hpp"
#include "plugin_support/pseudocode_driver.hpp"
#include "support/plugin_fixture.hpp"
#include "ui/scripted_user.hpp"

namespace {

// A sketch of an expression: enough to tell the rewrites apart.
std::string shape(const cexpr_t *e) {
  // dereferenced may hand over null, which becomes text here so that a comparison fails with a
  // readable message instead of a crash.
  if (e == nullptr) return "<none>";
  switch (e->op) {
    case cot_var:
      return std::string(e->v.getv().name.c_str());
    case cot_num:
      // numval yields an unsigned value, and the cast makes a negative constant print with its
      // sign.
      return std::to_string(int64(e->numval()));
    case cot_add:
      return shape(e->x) + " + " + shape(e->y);
    case cot_sub:
      return shape(e->x) + " - " + shape(e->y);
    case cot_cast:
      return "(" + std::string(e->type.print().c_str()) + ")" + shape(e->x);
    case cot_ptr:
      return "*(" + shape(e->x) + ")";
    case cot_call: {
      // A helper callee gives its name, which is how container_of becomes visible; a call through
      // another kind of callee prints as "?".
      std::string s = e->x != nullptr && e->x->op == cot_helper ? e->x->helper : "?";
      s += "(";
      for (size_t i = 0; e->a != nullptr && i < e->a->size(); ++i)
        s += (i > 0 ? ", " : "") + shape(&(*e->a)[i]);
      return s + ")";
    }
    // Operators without a case all collapse to "?", so two different ones compare equal. Add a
    // case before a test has to tell them apart.
    default:
      return "?";
  }
}

// Matching lines keep their newline, so the result compares directly with an expected report that
// ends in one, and it is empty when no line matches.
std::string lines_starting(const std::string &text, const char *prefix) {
  std::string found;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // Without the npos case, adding 1 would wrap to 0 and the loop would start over on a text
    // whose last line has no newline.
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(at, strlen(prefix), prefix) == 0) found += text.substr(at, end - at);
    at = end;
  }
  return found;
}

// The part of `return *(_DWORD *)(...)` under the dereference and its cast.
cexpr_t *dereferenced(cfunc_t *func) {
  cexpr_t *e = func->body.cblock->front().own_expr();
  // Both peeling steps are optional: an expression lacking the dereference or the cast is returned
  // as far as it could be peeled, and null stays null.
  if (e != nullptr && e->op == cot_ptr) e = e->x;
  if (e != nullptr && e->op == cot_cast) e = e->x;
  return e;
}

// Where a rewrite put the addresses and the call's type: "call@sub callee@sub typed" when the
// call and its callee stand at the subtraction's address and the call has the remembered
// container type; a sum around the call adds "sum@none" when it has no address.
std::string places(const cexpr_t *e, ea_t sub_ea) {
  if (e == nullptr) return "";
  // The walk goes down the left operand, where the call stands in "container_of(p, 8) + 4".
  if (e->op == cot_add)
    return std::string(e->ea == BADADDR ? "sum@none " : "sum@? ") + places(e->x, sub_ea);
  if (e->op != cot_call || e->x == nullptr) return "";
  std::string s = e->ea == sub_ea ? "call@sub" : "call@?";
  s += e->x->ea == sub_ea ? " callee@sub" : " callee@?";
  // The comparison is with the last entry of negative_casts, so it is meaningful while that entry
  // is the choice belonging to this call; the table test clears the list for each row for that
  // reason.
  if (!negative_casts.empty() && e->type == negative_casts.back().parent_type) s += " typed";
  return s;
}

// What the pass left of the first statement's expression at CMAT_BUILT.
std::string built_shape, built_places;
// The callback returns nothing to the test, so its findings travel through these globals, and each
// run at CMAT_BUILT overwrites them.
ea_t built_sub_ea = BADADDR;

int idaapi run_pass_at_built(void *, hexrays_event_t event, va_list va) {
  if (event != hxe_maturity) return 0;
  // The variable arguments have to be read in the order of the event: the function first, then its
  // new maturity.
  cfunc_t *func = va_arg(va, cfunc_t *);
  if (ctree_maturity_t(va_arg(va, int)) != CMAT_BUILT) return 0;
  const cexpr_t *before = dereferenced(func);
  // Taken before the pass runs, because the rewrite may put another expression in the place of the
  // subtraction.
  built_sub_ea = before != nullptr ? before->ea : BADADDR;
  convert_negative_offset_casts(func);
  built_shape = shape(dereferenced(func));
  built_places = places(dereferenced(func), built_sub_ea);
  return 0;
}

// No structure here contains Alone, Other or U. Alone serves the failing search, and Other is the
// type the user enters by hand.
const char *declarations = "struct A { int a0; int a1; };"
                           "struct B { int b0; int b1; A a; };"  // A at 8
                           "struct L { int l0; int l1; };"
                           "struct Owner { int o0; int o1; int o2; L link; };"  // L at 12
                           "struct Alone { int x; };"
                           "struct Other { int c0; int c1; };"
                           "union U { int i; char c; };";

class NegativeCastsTest : public plugin_database_test {
 protected:
  void SetUp() override {
    plugin_database_test::SetUp();
    // The list is global and outlives a test, so a choice left behind would be reused where a test
    // expects a search.
    negative_casts.clear();
    // The database has just been set up anew, so backreferences gathered from earlier structures
    // must not answer for it.
    mark_references_stale();
    install_hexrays_callback(run_pass_at_built, nullptr);
  }
  void TearDown() override {
    // Taken off before the base class tears the database down, so that nothing done there can
    // reach the callback.
    remove_hexrays_callback(run_pass_at_built, nullptr);
    plugin_database_test::TearDown();
  }
  // A function `f` of one argument `p` of `param` returning `*(_DWORD *)(expr)`.
  void build(const char *param, const char *expr) {
    // With "struct A *" and "(char *)p - 8" the function takes struct A * p and its body is
    // "return *(_DWORD *)((char *)p - 8);".
    std::string proto = std::string("int __cdecl f(") + param + " p)";
    std::string source = proto + "\n{\n  return *(_DWORD *)(" + expr + ");\n}\n";
    build_database({{"f", proto, source}}, declarations);
  }
};

TEST_F(NegativeCastsTest, SubtractionsBecomeContainerCallsAsTheBackreferencesSay) {
  // L lies 12 bytes into Owner. Going back 8 from it lands at Owner + 4, hence "container_of(p, 8)
  // + 4"; going back 12 lands on the start of Owner and adds nothing; going back 16 would land
  // before Owner, so no container fits and the expression stays. A lies 8 into B, so 8 is an exact
  // hit there.
  struct {
    const char *param, *expr;
    const char *built;   // the dereferenced expression after the pass
    const char *report;  // the pass's own lines
    const char *parent;  // the container the call is typed with, "" for no call
    const char *places;  // see places()
  } cases[] = {
      {"struct A *", "(char *)p - 8", "container_of(p, 8)", "", "B", "call@sub callee@sub typed"},
      {"struct L *", "(char *)p - 8", "container_of(p, 8) + 4", "", "Owner",
       "sum@none call@sub callee@sub typed"},
      {"struct L *", "(char *)p - 12", "container_of(p, 12)", "", "Owner",
       "call@sub callee@sub typed"},
      {"struct L *", "(char *)p - 16", "(char *)p - 16",
       "negative casts: !find_negative_struct_cast_parent: L, offset: 16\n", "", ""},
      {"struct Alone *", "(char *)p - 4", "(char *)p - 4",
       "negative casts: !find_negative_struct_cast_parent: Alone, offset: 4\n", "", ""},
      {"int", "p - 8", "p - 8", "", "", ""},
      {"union U *", "(char *)p - 8", "(char *)p - 8", "", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.param) + " " + c.expr);
    // Three rows share the type L, and the later check for exactly one entry needs the list empty
    // at the start of each row.
    negative_casts.clear();
    build(c.param, c.expr);
    ASSERT_FALSE(HasFatalFailure());
    mark_references_stale();
    output_capture out;
    vdui_t *vu = open_view("f");
    ASSERT_NE(vu, nullptr);
    EXPECT_EQ(built_shape, c.built);
    EXPECT_EQ(built_places, c.places);
    EXPECT_NE(built_sub_ea, BADADDR) << "the subtraction has an address to hand on";
    // A structure without a fitting container is reported, while an integer or a union pointer is
    // passed over without a line.
    EXPECT_EQ(lines_starting(out.text(), "negative casts:"), c.report);
    if (c.parent[0] == '\0') {
      EXPECT_TRUE(negative_casts.empty());
      continue;
    }
    ASSERT_EQ(negative_casts.size(), 1u);
    EXPECT_EQ(struc_id_of_type(negative_casts[0].parent_type), get_struc_id(c.parent));
    // The flag mirrors a nonzero rest: 4 for L going back 8, and 0 for the exact hits.
    EXPECT_EQ(negative_casts[0].add_delta, negative_casts[0].delta != 0);
  }
}

TEST_F(NegativeCastsTest, AChoiceIsRememberedOnceAndReusedWithoutSearching) {
  build("struct L *", "(char *)p - 8");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(open_view("f"), nullptr);
  ASSERT_EQ(negative_casts.size(), 1u);
  // This reference points into the vector, so it holds only as long as no entry is added or
  // removed.
  const negative_cast_t &r = negative_casts[0];
  EXPECT_EQ(r.offset, 8);
  // The rest is the member's offset less the distance subtracted: 12 - 8 = 4.
  EXPECT_EQ(r.delta, 4);
  EXPECT_TRUE(r.add_delta);
  // Comparing addresses shows that the lookup returns the stored entry itself. The next line shows
  // that the offset has to match as well as the type.
  EXPECT_EQ(find_negative_cast(r.vartype, 8), &negative_casts[0]);
  EXPECT_EQ(find_negative_cast(r.vartype, 12), nullptr);
  // The remembered choice holds even once the layout has changed.
  ASSERT_TRUE(del_struc_member(get_struc(get_struc_id("Owner")), 12));
  output_capture out;
  // With the member at 12 gone, a new search could no longer find Owner, so the same shape must
  // come from the remembered entry.
  ASSERT_NE(open_view("f"), nullptr);
  EXPECT_EQ(built_shape, "container_of(p, 8) + 4");
  EXPECT_EQ(negative_casts.size(), 1u);
  EXPECT_EQ(out.text().find("negative casts:"), std::string::npos) << out.text();
}

TEST_F(NegativeCastsTest, TheItemIsOfferedOnSubtractionsFromStructurePointersAndOnCalls) {
  // The cursor text decides which expression is under the cursor. Alone's subtraction survives for
  // lack of a container and is still offered, so the user can name one, and A's has already become
  // a call. The dword scaling also explains the union row: 8 bytes back is two dwords, so it looks
  // for "- 2".
  struct {
    const char *param, *expr, *cursor;
    bool offered;
  } cases[] = {
      // A dword before an Alone prints as *((_DWORD *)p - 1).
      {"struct Alone *", "(char *)p - 4", "- 1", true},
      {"struct Alone *", "(char *)p - 4", "p - 1", false},  // the variable itself
      {"struct A *", "(char *)p - 8", "container_of", true},
      {"struct A *", "(char *)p - 8", "8", false},
      {"int", "p - 8", "- 8", false},
      {"union U *", "(char *)p - 8", "- 2", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.param) + " " + c.expr + " at " + c.cursor);
    build(c.param, c.expr);
    ASSERT_FALSE(HasFatalFailure());
    vdui_t *vu = open_view("f");
    ASSERT_NE(vu, nullptr);
    ASSERT_TRUE(put_cursor(vu, c.cursor)) << view_text(vu);
    EXPECT_EQ(can_use_negative_cast(*vu), c.offered) << view_text(vu);
  }
}

TEST_F(NegativeCastsTest, TheUsersTypeIsAskedForUntilItParsesAndReplacesTheFoundOne) {
  build("struct L *", "(char *)p - 8");
  ASSERT_FALSE(HasFatalFailure());
  vdui_t *vu = open_view("f");
  ASSERT_NE(vu, nullptr);
  ASSERT_TRUE(put_cursor(vu, "container_of"));
  // Answers are queued before the call, since the prompt takes them while use_negative_cast is
  // running.
  ui::queue_answer({ui::answer_kind::text, "Other *", {}});
  ASSERT_TRUE(use_negative_cast(*vu));
  // The list still has one entry, so the user's type replaced the found Owner instead of being
  // added beside it.
  ASSERT_EQ(negative_casts.size(), 1u);
  EXPECT_FALSE(negative_casts[0].add_delta) << "the user's type takes no added rest";
  EXPECT_EQ(built_shape, "container_of(p, 8)") << "the view was rebuilt with the choice";
  EXPECT_EQ(view_text(vu).find("+ 4"), std::string::npos) << view_text(vu);

  // The view was rebuilt after the first choice, so the cursor is placed again on the new text.
  ASSERT_TRUE(put_cursor(vu, "container_of"));
  // Nope is not declared, so the first answer does not parse and the prompt returns; the cancel
  // then ends it and makes the call fail.
  ui::queue_answer({ui::answer_kind::text, "Nope *", {}});
  ui::queue_answer({ui::answer_kind::cancel, {}, {}});
  EXPECT_FALSE(use_negative_cast(*vu));
  EXPECT_EQ(ui::queued_answer_count(), 0u) << "the bad answer was asked again";
  // Cancelling leaves the earlier choice in force.
  EXPECT_EQ(struc_id_of_type(negative_casts[0].parent_type), get_struc_id("Other"));
}

}  // namespace
