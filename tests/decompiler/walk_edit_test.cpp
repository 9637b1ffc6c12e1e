// Visitor order and parent chains; the tree edits.
#include "decompiler/node_pool.hpp"
#include "decompiler_fixture.hpp"

namespace {

class WalkEditTest : public DecompilerTest {
 protected:
  // The tree the walks below spell out in op numbers: the body 71 holds the if 73 and the return
  // 80. The if has the condition a1 (65) and the statement 72 with the assignment 2, whose right
  // side is the sum 35 of a variable and the number 61. The return holds the call 57 of the helper
  // 68.
  cfuncptr_t sample() {
    ea_t ea = add_function("f", R"(int __cdecl f(int a1, int a2)
{
  if ( a1 )
    a2 = a1 + 8;
  return __ROL4__(a2, 3);
}
)");
    qstring error;
    cfuncptr_t f = decompile_at(ea, &error);
    EXPECT_NE(f, nullptr) << error;
    return f;
  }
};

// Records every visit as "op" and, with parents, the op of the direct parent.
struct recorder : public ctree_parentee_t {
  std::vector<std::string> seen;
  // No op is -1, so by default the walk is never stopped.
  int stop_at = -1;
  explicit recorder(bool post) : ctree_parentee_t(post) {}
  std::string parent() const { return parents.empty() ? "-" : std::to_string(parents.back()->op); }
  int idaapi visit_insn(cinsn_t *i) override { return note("i", i); }
  int idaapi visit_expr(cexpr_t *e) override { return note("e", e); }
  int idaapi leave_expr(cexpr_t *e) override {
    seen.push_back("leave " + std::to_string(e->op));
    return 0;
  }
  // A non-zero result ends the walk and comes back from apply_to. The value 7 is distinctive, so
  // the test can tell that it was passed through unchanged.
  int note(const char *kind, citem_t *it) {
    seen.push_back(std::string(kind) + std::to_string(it->op) + "<" + parent());
    return it->op == stop_at ? 7 : 0;
  }
};

TEST_F(WalkEditTest, PreOrderWithParentsLast) {
  cfuncptr_t f = sample();
  ASSERT_NE(f, nullptr);
  recorder r(false);
  EXPECT_EQ(r.apply_to(&f->body, nullptr), 0);
  // A node comes before its children, and the children in source order. "e65<2", "e35<2" is the
  // assignment's target followed by its sum, and the entries after "i80<71" are the returned call,
  // its helper and its two arguments.
  std::vector<std::string> expected = {"i71<-",  "i73<71", "e65<73", "i72<73", "e2<72",
                                       "e65<2",  "e35<2",  "e65<35", "e61<35", "i80<71",
                                       "e57<80", "e68<57", "e65<57", "e61<57"};
  EXPECT_EQ(r.seen, expected);
  EXPECT_TRUE(r.parents.empty());
}

TEST_F(WalkEditTest, StopsAtTheFirstNonZeroResultAndKeepsTheGivenParent) {
  cfuncptr_t f = sample();
  ASSERT_NE(f, nullptr);
  recorder r(false);
  r.stop_at = cot_add;
  EXPECT_EQ(r.apply_to(&f->body, nullptr), 7);
  EXPECT_EQ(r.seen.back(), "e35<2");
  // The seven visits are 71, 73, 65, 72, 2, 65 and 35. The operands of the sum and the whole
  // return statement are not reached.
  EXPECT_EQ(r.seen.size(), 7u);
  recorder inner(false);
  cinsn_t &ret = f->body.cblock->back();
  inner.apply_to(&ret.creturn->expr, &ret);
  EXPECT_EQ(inner.seen.front(), "e57<80") << "the parent given to apply_to heads the chain";
}

TEST_F(WalkEditTest, PostOrderLeavesAfterChildren) {
  cfuncptr_t f = sample();
  ASSERT_NE(f, nullptr);
  recorder r(true);
  cinsn_t &first = f->body.cblock->front();
  // The walk starts at the statement under the if with no parent given, so its first entry ends in
  // "-". Only expressions are recorded on leaving, which is why 72 has no such entry and "leave 2"
  // is the last.
  r.apply_to(first.cif->ithen, nullptr);
  std::vector<std::string> expected = {"i72<-",    "e2<72",    "e65<2",    "leave 65",
                                       "e35<2",    "e65<35",   "leave 65", "e61<35",
                                       "leave 61", "leave 35", "leave 2"};
  EXPECT_EQ(r.seen, expected);
}

TEST_F(WalkEditTest, FindParentOf) {
  cfuncptr_t f = sample();
  ASSERT_NE(f, nullptr);
  cinsn_t &ifs = f->body.cblock->front();
  // The if has a single statement without braces, so ithen is the expression statement itself and
  // no block lies between; y of its assignment is a1 + 8.
  cexpr_t *add = ifs.cif->ithen->cexpr->y;
  EXPECT_EQ(f->body.find_parent_of(add), ifs.cif->ithen->cexpr);
  EXPECT_EQ(f->body.find_parent_of(&ifs.cif->expr), &ifs);
  // Null has two meanings here: the item is the root of the search, or, as with stray below, it is
  // not in the tree at all.
  EXPECT_EQ(f->body.find_parent_of(&f->body), nullptr);
  cexpr_t stray;
  EXPECT_EQ(f->body.find_parent_of(&stray), nullptr);
}

TEST_F(WalkEditTest, PutNumberAndMakeNum) {
  cfuncptr_t f = sample();
  ASSERT_NE(f, nullptr);
  cexpr_t *var = f->body.cblock->back().creturn->expr.a->data()[0].x == nullptr
                     ? &f->body.cblock->back().creturn->expr.a->data()[0]
                     : nullptr;
  ASSERT_NE(var, nullptr);
  ASSERT_EQ(var->op, cot_var);
  // The address is saved first because put_number rewrites this very node in place, turning the
  // argument a2 into the number 0.
  ea_t ea = var->ea;
  var->put_number(f.get(), 0, 4, no_sign);
  EXPECT_EQ(var->op, cot_num);
  EXPECT_EQ(var->numval(), 0u);
  EXPECT_EQ(var->ea, ea) << "the node keeps its address";
  EXPECT_EQ(var->type.size(), 4u);
  // The number is not attached to any tree, so the test owns it and must free it. The value -8
  // goes in as unsigned and has to read as -8 again when taken as a signed 64-bit integer.
  std::unique_ptr<cexpr_t> n(make_num(uint64(-8), f.get(), 0x1234, 0, type_signed, 2));
  EXPECT_EQ(n->op, cot_num);
  EXPECT_EQ(n->ea, 0x1234u);
  EXPECT_EQ(int64(n->numval()), -8);
  EXPECT_NE(plain_text(f.get()).find("return __ROL4__(0, 3);"), std::string::npos);
}

// The rewrite of a negative offset: both operands move into a helper call that replaces the
// subtraction; the abandoned cast is reclaimed, nothing is freed twice.
TEST_F(WalkEditTest, ReplaceByCallHelperWithMovedOperands) {
  ea_t ea = add_function("h", R"(int __cdecl h(int a1)
{
  return (char *)a1 - 8;
}
)");
  cfuncptr_t f = decompile_at(ea);
  ASSERT_NE(f, nullptr);
  cexpr_t *sub = &f->body.cblock->front().creturn->expr;
  ASSERT_EQ(sub->op, cot_sub);
  ASSERT_EQ(sub->x->op, cot_cast);
  carglist_t *args = new carglist_t();
  // Moving takes a1 out from under the cast and leaves an empty node in its place, so the old tree
  // no longer shares anything with the argument list. The cast itself is not moved and is given up
  // with the subtraction.
  args->push_back_moved(new cexpr_t(std::move(*sub->x->x)));
  args->push_back_moved(new cexpr_t(std::move(*sub->y)));
  typestring ptr = make_pointer(typestring(type_of("struct S v;")));
  cexpr_t *call = call_helper(ptr, args, "%s", "container_of");
  call->ea = sub->ea;
  cexpr_t *add = new cexpr_t(cot_add, call, make_num(4));
  // replace_by puts the new contents into the node sub points to, so sub stays valid and the
  // return statement needs no change. (char *)a1 - 8 now reads container_of(a1, 8) + 4.
  sub->replace_by(add);
  collect_abandoned_nodes();
  ASSERT_EQ(sub->op, cot_add);
  EXPECT_EQ(sub->x->op, cot_call);
  EXPECT_STREQ(sub->x->x->helper, "container_of");
  EXPECT_EQ(sub->x->type, ptr);
  EXPECT_NE(plain_text(f.get()).find("return container_of(a1, 8) + 4;"), std::string::npos)
      << plain_text(f.get());
}

TEST_F(WalkEditTest, ReplaceByAChildDropsTheCast) {
  ea_t ea = add_function("h", "int __cdecl h(int a1)\n{\n  return (char)a1;\n}\n");
  cfuncptr_t f = decompile_at(ea);
  ASSERT_NE(f, nullptr);
  cexpr_t *cast = &f->body.cblock->front().creturn->expr;
  ASSERT_EQ(cast->op, cot_cast);
  // The replacement lies inside the node it replaces, so its contents have to outlast the cast
  // around it. Afterwards the pointer cast names the variable.
  cast->replace_by(cast->x);
  collect_abandoned_nodes();
  EXPECT_EQ(cast->op, cot_var);
  EXPECT_NE(plain_text(f.get()).find("return a1;"), std::string::npos);
}

// The collection below one root, for a pass that abandoned nodes only while rewriting that
// root: what the root still reaches (an operand moved into the replacement) stays, the rest
// of what was abandoned goes, and nothing is left pending.
TEST_F(WalkEditTest, CollectingBelowARootFreesWhatItNoLongerReaches) {
  ea_t ea = add_function("h", "int __cdecl h(int a1, int a2)\n{\n  return a1 - (a2 + 3);\n}\n");
  cfuncptr_t f = decompile_at(ea);
  ASSERT_NE(f, nullptr);
  // The collection below a root judges the pending nodes by that one root, so none may be left
  // over from an earlier edit when the rewrite begins.
  ASSERT_FALSE(abandoned_nodes_pending());
  cexpr_t *sub = &f->body.cblock->front().creturn->expr;
  ASSERT_EQ(sub->op, cot_sub);
  ASSERT_EQ(sub->y->op, cot_add);
  // The pointers are taken before the edit, because the sum and its operands can no longer be
  // reached from sub once it has become the negation.
  cexpr_t *a1 = sub->x, *sum = sub->y, *a2 = sum->x, *three = sum->y;
  cexpr_t *neg = new cexpr_t(cot_neg, a1);
  neg->type = a1->type;
  sub->replace_by(neg);
  EXPECT_TRUE(abandoned_nodes_pending());
  collect_abandoned_nodes_below(sub);
  EXPECT_FALSE(abandoned_nodes_pending());
  ASSERT_EQ(sub->op, cot_neg);
  EXPECT_EQ(sub->x, a1);
  EXPECT_TRUE(is_live_node(a1)) << "moved into the replacement";
  // These pointers serve only to ask whether the nodes are alive; after the collection nothing may
  // be read through them.
  for (cexpr_t *gone : {sum, a2, three}) EXPECT_FALSE(is_live_node(gone));
  EXPECT_NE(plain_text(f.get()).find("return -a1;"), std::string::npos) << plain_text(f.get());
}

// What the reclaimer must leave alone (the sanitizer build catches a node read or freed twice):
// an operand an edit moved by pointer into the replacement, and an abandoned node the
// plug-in freed itself. The other abandoned nodes go; the tree prints as edited.
TEST_F(WalkEditTest, ReclaimingSparesMovedAndAlreadyFreedNodes) {
  ea_t ea = add_function("h", "int __cdecl h(int a1, int a2)\n{\n  return a1 - (a2 + 3);\n}\n");
  cfuncptr_t f = decompile_at(ea);
  ASSERT_NE(f, nullptr);
  cexpr_t *sub = &f->body.cblock->front().creturn->expr;
  ASSERT_EQ(sub->op, cot_sub);
  ASSERT_EQ(sub->y->op, cot_add);
  cexpr_t *sum = sub->y;
  cexpr_t *three = sum->y;
  // -a1 takes the node of a1 itself; the sum is abandoned with the subtraction.
  cexpr_t *neg = new cexpr_t(cot_neg, sub->x);
  // The type must be copied before replace_by: until then sub->x is the operand a1, and neg, built
  // by hand, needs its type set by the caller.
  neg->type = sub->x->type;
  sub->replace_by(neg);
  delete three;  // the plug-in frees a node below the abandoned sum itself: sum->y dangles
  collect_abandoned_nodes();
  ASSERT_EQ(sub->op, cot_neg);
  ASSERT_NE(sub->x, nullptr);
  EXPECT_EQ(sub->x->op, cot_var);
  EXPECT_NE(plain_text(f.get()).find("return -a1;"), std::string::npos) << plain_text(f.get());
  // A second collection finds nothing left to free.
  collect_abandoned_nodes();
  EXPECT_NE(plain_text(f.get()).find("return -a1;"), std::string::npos);
}

// Makes the first variable it meets an int * and carries the change up to the expressions around
// it. recalc_parent_types works on the parent chain, so it has to be called during the walk;
// returning 1 then ends the walk after that one variable.
struct retyper : public ctree_parentee_t {
  bool changed = false;
  int idaapi visit_expr(cexpr_t *e) override {
    if (e->op != cot_var) return 0;
    e->type = make_pointer(typestring(qtype(1, BTF_INT)));
    changed = recalc_parent_types();
    return 1;
  }
};

TEST_F(WalkEditTest, RecalcParentTypesReportsAChange) {
  ea_t ea = add_function("h", "int __cdecl h(int a1)\n{\n  return a1 + 4;\n}\n");
  cfuncptr_t f = decompile_at(ea);
  ASSERT_NE(f, nullptr);
  retyper r;
  r.apply_to(&f->body, nullptr);
  EXPECT_TRUE(r.changed);
  cexpr_t &add = f->body.cblock->front().creturn->expr;
  EXPECT_TRUE(add.type.is_ptr()) << "int * + 4 is a pointer";
  // The second walk assigns the same int * again. The sum above it is already a pointer, so
  // recalculating finds nothing to change and reports false.
  retyper again;
  again.apply_to(&f->body, nullptr);
  EXPECT_FALSE(again.changed) << "nothing changes the second time";
}

TEST_F(WalkEditTest, CopiesAreDeepAndMovesLeaveAnEmptyNode) {
  cfuncptr_t f = sample();
  ASSERT_NE(f, nullptr);
  cexpr_t &call = f->body.cblock->back().creturn->expr;
  cexpr_t copy(call);
  ASSERT_EQ(copy.op, cot_call);
  // Different argument lists behind equal expressions show that the copy owns its own, so that
  // destroying both frees nothing twice. The move below instead hands the list over and leaves the
  // source null.
  EXPECT_NE(copy.a, call.a);
  EXPECT_STREQ(copy.x->helper, "__ROL4__");
  cexpr_t moved(std::move(copy));
  EXPECT_EQ(copy.op, cot_empty);
  EXPECT_EQ(copy.a, nullptr);
  EXPECT_EQ(moved.a->size(), 2u);
}

}  // namespace

namespace {

TEST_F(WalkEditTest, DstrIsTheExpressionsText) {
  cfuncptr_t f = sample();
  ASSERT_NE(f, nullptr);
  cexpr_t &call = f->body.cblock->back().creturn->expr;
  EXPECT_STREQ(call.dstr(), "__ROL4__(a2, 3)");
  cexpr_t *asg = f->body.cblock->front().cif->ithen->cexpr;
  EXPECT_STREQ(asg->dstr(), "a2 = a1 + 8");
  EXPECT_STREQ(asg->y->dstr(), "a1 + 8");
}

// A sound tree passes; a tree a pass broke is an internal error.
TEST_F(WalkEditTest, VerifyChecksTheTree) {
  cfuncptr_t f = sample();
  ASSERT_NE(f, nullptr);
  // On a sound tree verify simply returns. A broken one ends the process, which is why the cases
  // below need a process of their own.
  f->verify(FORBID_UNUSED_LABELS, false);
  struct breakage {
    const char *what;
    void (*apply)(cfunc_t *f);
  } breakages[] = {
      {"an operand gone",
       [](cfunc_t *f) { f->body.cblock->front().cif->ithen->cexpr->y = nullptr; }},
      {"a type gone", [](cfunc_t *f) { f->body.cblock->back().creturn->expr.type.clear(); }},
      {"a variable outside the list",
       [](cfunc_t *f) { f->body.cblock->front().cif->expr.v.idx = 99; }},
  };
  for (const breakage &b : breakages) {
    // EXPECT_EXIT runs the block in a child process, so the exit with code 3 does not end the test
    // run. Each child builds a fresh sample, and one breakage never adds to another. The index 99
    // is out of range because the sample has only a1 and a2.
    EXPECT_EXIT(
        {
          cfuncptr_t g = sample();
          b.apply(g.get());
          g->verify(ALLOW_UNUSED_LABELS, false);
        },
        ::testing::ExitedWithCode(3), "")
        << b.what;
  }
}

}  // namespace
