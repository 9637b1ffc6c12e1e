// Walking the ctree: the visitors (pre-order, parent chain, post-order calls), parent lookup.
#include "decompiler/decompiler_host.hpp"

namespace {

// Depth-first recursion over statements and expressions that drives the callbacks of `v`. A
// non-zero answer from a callback passes up through every level unchanged and ends the walk at
// once, with no leave call for the nodes still open.
struct walker {
  ctree_visitor_t &v;

  // Children are read after the visit: a visit may rewrite the node in place.
  int expr(cexpr_t *e) {
    if (e == nullptr) return 0;
    if (!v.only_insns()) {
      // The prune flag lives in the visitor, so one left set by an earlier callback would cut off
      // this node's children if it were not cleared before the visit.
      v.clr_prune();
      if (int r = v.visit_expr(e)) return r;
      if (v.must_prune()) {
        v.clr_prune();
        // Pruning skips the children only: a post-order visitor still gets its leave call for this
        // node.
        return post_expr(e);
      }
    }
    // The node joins the chain after its own visit and leaves it before its leave call, so in both
    // callbacks `parents.back()` is the parent, not the node itself.
    if (v.maintain_parents()) v.parents.push_back(e);
    int r = expr_children(e);
    if (v.maintain_parents()) v.parents.pop_back();
    if (r != 0) return r;
    return post_expr(e);
  }

  // Leave calls follow the same filter as visits: with only_insns() set, expressions are walked
  // but reported neither on entry nor on exit.
  int post_expr(cexpr_t *e) {
    if (v.is_postorder() && !v.only_insns()) return v.leave_expr(e);
    return 0;
  }

  // Operands go in x, y, z order, and a call's arguments follow its callee. A null operand answers
  // 0 in expr(), so operators with fewer operands need no case of their own.
  int expr_children(cexpr_t *e) {
    if (int r = expr(e->x)) return r;
    if (e->op == cot_call) {
      if (e->a != nullptr)
        for (carg_t &c : *e->a)
          if (int r = expr(&c)) return r;
      return 0;
    }
    if (int r = expr(e->y)) return r;
    return expr(e->z);
  }

  // Statement parts: embedded expressions are skipped when they are empty placeholders
  // (a for loop without an initialisation, a return without a value).
  int part(cexpr_t &e) { return e.op == cot_empty ? 0 : expr(&e); }

  int insn(cinsn_t *i) {
    if (i == nullptr) return 0;
    v.clr_prune();
    if (int r = v.visit_insn(i)) return r;
    if (v.must_prune()) {
      v.clr_prune();
      return v.is_postorder() ? v.leave_insn(i) : 0;
    }
    if (v.maintain_parents()) v.parents.push_back(i);
    int r = insn_children(i);
    if (v.maintain_parents()) v.parents.pop_back();
    if (r != 0) return r;
    return v.is_postorder() ? v.leave_insn(i) : 0;
  }

  int insn_children(cinsn_t *i) {
    switch (i->op) {
      case cit_block:
        if (i->cblock != nullptr)
          for (cinsn_t &s : *i->cblock)
            if (int r = insn(&s)) return r;
        return 0;
      case cit_expr:
        return expr(i->cexpr);
      case cit_if:
        if (i->cif == nullptr) return 0;
        if (int r = part(i->cif->expr)) return r;
        if (int r = insn(i->cif->ithen)) return r;
        return insn(i->cif->ielse);
      // The step is walked before the body, in the order it is written: `for (i = 0; i < 4; i++)
      // f(i);` gives `i = 0`, `i < 4`, `i++`, then `f(i)`.
      case cit_for:
        if (i->cfor == nullptr) return 0;
        if (int r = part(i->cfor->init)) return r;
        if (int r = part(i->cfor->expr)) return r;
        if (int r = part(i->cfor->step)) return r;
        return insn(i->cfor->body);
      case cit_while:
        if (i->cwhile == nullptr) return 0;
        if (int r = part(i->cwhile->expr)) return r;
        return insn(i->cwhile->body);
      case cit_do:
        if (i->cdo == nullptr) return 0;
        // The body comes before the condition here, the reverse of a while loop.
        if (int r = insn(i->cdo->body)) return r;
        return part(i->cdo->expr);
      case cit_switch:
        if (i->cswitch == nullptr) return 0;
        if (int r = part(i->cswitch->expr)) return r;
        // Each case goes through insn() as a statement, so it gets its own visit and, while its
        // children are walked, its own place in the parent chain.
        for (ccase_t &c : i->cswitch->cases)
          if (int r = insn(&c)) return r;
        return 0;
      case cit_return:
        return i->creturn != nullptr ? part(i->creturn->expr) : 0;
      default:
        return 0;
    }
  }

  int item(citem_t *it) {
    if (it == nullptr) return 0;
    return it->is_expr() ? expr((cexpr_t *)it) : insn((cinsn_t *)it);
  }
};

}  // namespace

// Entries already in `parents` stay below those of this walk. With two there and a `parent` given,
// the root is visited with three, and the resize brings the chain back to two even when the walk
// stopped early.
int ctree_visitor_t::apply_to(citem_t *item, citem_t *parent) {
  size_t depth = parents.size();
  if (maintain_parents() && parent != nullptr) parents.push_back(parent);
  walker w{*this};
  int r = w.item(item);
  parents.resize(depth);
  return r;
}

// Clears CV_INSNS for this walk only, so that expressions are visited even by a visitor set to
// statements, then puts the caller's flags back. Statements met on the way are still visited.
int ctree_visitor_t::apply_to_exprs(citem_t *item, citem_t *parent) {
  int saved = cv_flags;
  cv_flags &= ~CV_INSNS;
  int r = apply_to(item, parent);
  cv_flags = saved;
  return r;
}

// Looks at the direct parent only: null when that is a statement, even if an expression stands
// further up. The is_expr() test must come before the cast.
cexpr_t *ctree_visitor_t::parent_expr() {
  if (parents.empty() || !parents.back()->is_expr()) return nullptr;
  return (cexpr_t *)parents.back();
}

cinsn_t *ctree_visitor_t::parent_insn() {
  if (parents.empty() || parents.back()->is_expr()) return nullptr;
  return (cinsn_t *)parents.back();
}

// Goes from the innermost parent outwards, because each type is computed from operands that the
// previous step may have just changed. Statements are passed over, and an empty result leaves the
// old type in place. Without a maintained chain there is nothing to update and the answer is
// false.
bool ctree_parentee_t::recalc_parent_types() {
  bool changed = false;
  for (size_t k = parents.size(); k-- > 0;) {
    citem_t *p = parents[k];
    if (!p->is_expr()) continue;
    cexpr_t *e = (cexpr_t *)p;
    typestring t = e->calc_type();
    if (!t.empty() && t != e->type) {
      e->type = t;
      changed = true;
    }
  }
  return changed;
}

namespace {

// Finds the direct parent of a node, keeping the chain as it goes.
struct parent_finder : public ctree_visitor_t {
  const citem_t *target;
  citem_t *found = nullptr;
  explicit parent_finder(const citem_t *t) : ctree_visitor_t(CV_PARENTS), target(t) {}
  int idaapi visit_expr(cexpr_t *e) override { return check(e); }
  int idaapi visit_insn(cinsn_t *i) override { return check(i); }
  // Compares addresses, not contents, so an equal copy of the node does not match. Returning 1
  // stops the walk at the match.
  int check(citem_t *it) {
    if (it != target) return 0;
    found = parents.empty() ? nullptr : parents.back();
    return 1;
  }
};

}  // namespace

// Null means that `sitem` is null, is this item itself, or was not reached below it.
citem_t *citem_t::find_parent_of(const citem_t *sitem) {
  if (sitem == nullptr || sitem == this) return nullptr;
  parent_finder f(sitem);
  f.apply_to(this, nullptr);
  return f.found;
}

// The operator's text, indexed by its code, so the table must keep the order of the ctype_t
// values. Text does not identify a code: entries 32 and 33 are both ">>". Codes without a symbol
// give an empty string, never null.
const char *get_ctype_name(ctype_t op) {
  static const char *const names[] = {"",    ",",   "=",  "|=", "^=", "&=", "+=", "-=", "*=", ">>=",
                                      ">>=", "<<=", "/=", "/=", "%=", "%=", "?",  "||", "&&", "|",
                                      "^",   "&",   "==", "!=", ">=", ">=", "<=", "<=", ">",  ">",
                                      "<",   "<",   ">>", ">>", "<<", "+",  "-",  "*",  "/",  "/",
                                      "%",   "%",   "+",  "-",  "*",  "/",  "-",  "-",  "",   "!",
                                      "~",   "*",   "&",  "++", "--", "++", "--", "",   "[]", ".",
                                      "->",  "",    "",   "",   "",   "",   "",   "",   "",   ""};
  // The negative test comes first because the cast to size_t would turn -1 into a huge index. The
  // table has 70 entries, so 69 is the last code looked up and 70 gives "".
  if (op < 0 || size_t(op) >= sizeof(names) / sizeof(names[0])) return "";
  return names[op];
}
