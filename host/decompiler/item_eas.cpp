// Addresses of ctree items. The source carries no addresses, so they come from the
// function's code: the n-th call of the pseudocode is the n-th call instruction of the
// function, and every other item takes the address of the statement it belongs to, which is
// the address of its first call or else the instruction after the previous statement's last
// call. Compiled code keeps calls in source order, so calls get their real instructions
// (what virtual-call cross-references and call comments need). The decompiler's own helpers
// (LOBYTE, __ROL4__, qmemcpy...) are no calls of the code and take none. When the counts
// differ, the decompilation says so, once, naming the first address that does not match.
#include <algorithm>
#include <memory>

#include "bytes.hpp"
#include "decompiler/decompiler_host.hpp"
#include "kernwin.hpp"
#include "name.hpp"

namespace {

bool is_call_insn(ea_t ea) {
  uchar b = get_byte(ea);
  int prefixes = 0;
  while ((b == 0x66 || b == 0x67 || b == 0xF2 || b == 0xF3 || b == 0x2E || b == 0x3E || b == 0x26 ||
          b == 0x36 || b == 0x64 || b == 0x65) &&
         prefixes < 4) {
    ++ea;
    ++prefixes;
    b = get_byte(ea);
  }
  if (b == 0xE8 || b == 0x9A) return true;
  if (b == 0xFF) {
    int reg = (get_byte(ea + 1) >> 3) & 7;
    return reg == 2 || reg == 3;
  }
  return false;
}

struct ea_assigner {
  std::vector<ea_t> calls;
  std::vector<ea_t> heads;
  size_t next_call = 0;
  ea_t current;
  size_t source_calls = 0;
  ea_t first_extra = BADADDR;    // the address of the first call of the source past the code's
  std::vector<cexpr_t *> found;  // the calls of the statement at hand (kept: one heap block)
  root_step first;               // taken on each expression root before its calls are read
  root_step then;                // and this once its addresses are given
  std::function<void(cinsn_t *)> each_insn;
  // Where each root stands in a walk of the whole tree (a loop's step before its body), for
  // the definitions found as the roots get their addresses.
  size_t place = 0;
  struct ranked_definitions *definitions = nullptr;

  size_t take_places(size_t n) {
    place += n;
    return place - n;
  }

  ea_t head_after(ea_t ea) const {
    auto it = std::upper_bound(heads.begin(), heads.end(), ea);
    return it != heads.end() ? *it : ea;
  }

  // Calls in evaluation order: operands and arguments before the call itself.
  void calls_of(cexpr_t *e, std::vector<cexpr_t *> *out) {
    if (e == nullptr || e->op == cot_empty) return;
    calls_of(e->x, out);
    calls_of(e->y, out);
    calls_of(e->z, out);
    if (e->a != nullptr)
      for (carg_t &c : *e->a) calls_of(&c, out);
    if (e->op == cot_call && (e->x == nullptr || e->x->op != cot_helper)) out->push_back(e);
  }

  void fill(cexpr_t *e, ea_t ea) {
    if (e == nullptr || e->op == cot_empty) return;
    if (e->ea == BADADDR) e->ea = ea;
    ea_t inner = e->op == cot_call ? e->ea : ea;
    fill(e->x, inner);
    fill(e->y, ea);
    fill(e->z, ea);
    if (e->a != nullptr)
      for (carg_t &c : *e->a) fill(&c, ea);
  }

  // The statement's own expressions, from place `at` on: its address is their first call's.
  ea_t exprs(std::initializer_list<cexpr_t *> list, size_t at);

  void insn(cinsn_t *i);
};

// Locals are defined where they are first assigned; arguments at the entry.
struct defea_finder : public ctree_visitor_t {
  lvars_t &vars;
  std::vector<bool> seen;
  explicit defea_finder(lvars_t &v) : ctree_visitor_t(CV_FAST), vars(v), seen(v.size(), false) {}
  int idaapi visit_expr(cexpr_t *e) override {
    if (is_assignment(e->op) && e->x != nullptr && e->x->op == cot_var) {
      int idx = e->x->v.idx;
      if (idx >= 0 && size_t(idx) < vars.size() && !seen[idx] && !vars[idx].is_arg_var()) {
        seen[idx] = true;
        vars[idx].defea = e->ea;
      }
    }
    return 0;
  }
};

// The same definitions found root by root in the order the addresses are given, which puts
// a loop's step after its body where a walk of the tree meets it first: an assignment counts
// when its root stands before the one that defined the variable so far.
struct ranked_definitions : public ctree_visitor_t {
  lvars_t &vars;
  std::vector<size_t> defined_at;  // the place of the defining root, SIZE_MAX before one
  size_t at = 0;
  explicit ranked_definitions(lvars_t &v)
      : ctree_visitor_t(CV_FAST), vars(v), defined_at(v.size(), SIZE_MAX) {}
  void root(cexpr_t *e, size_t place) {
    at = place;
    apply_to(e, nullptr);
  }
  int idaapi visit_expr(cexpr_t *e) override {
    if (is_assignment(e->op) && e->x != nullptr && e->x->op == cot_var) {
      int idx = e->x->v.idx;
      if (idx >= 0 && size_t(idx) < vars.size() && at < defined_at[idx] &&
          !vars[idx].is_arg_var()) {
        defined_at[idx] = at;
        vars[idx].defea = e->ea;
      }
    }
    return 0;
  }
};

ea_t ea_assigner::exprs(std::initializer_list<cexpr_t *> list, size_t at) {
  if (first)
    for (cexpr_t *e : list)
      if (e != nullptr && e->op != cot_empty) first(e);
  found.clear();
  for (cexpr_t *e : list) calls_of(e, &found);
  ea_t first = current;
  for (size_t k = 0; k < found.size(); ++k) {
    ++source_calls;
    if (next_call >= calls.size() && first_extra == BADADDR) first_extra = current;
    ea_t ea = next_call < calls.size() ? calls[next_call++] : current;
    found[k]->ea = ea;
    if (k == 0) first = ea;
    current = head_after(ea);
  }
  for (cexpr_t *e : list) fill(e, first);
  if (then)
    for (cexpr_t *e : list) {
      if (e != nullptr && e->op != cot_empty) {
        if (definitions != nullptr) definitions->root(e, at);
        then(e);
      }
      ++at;
    }
  return first;
}

void ea_assigner::insn(cinsn_t *i) {
  if (i == nullptr) return;
  if (each_insn) each_insn(i);
  ea_t here = current;
  switch (i->op) {
    case cit_block:
      for (cinsn_t &s : *i->cblock) {
        insn(&s);
        if (&s == &i->cblock->front()) here = s.ea;
      }
      break;
    case cit_expr:
      here = exprs({i->cexpr}, take_places(1));
      break;
    case cit_if:
      here = exprs({&i->cif->expr}, take_places(1));
      insn(i->cif->ithen);
      insn(i->cif->ielse);
      break;
    case cit_for: {
      size_t at = take_places(3);  // the initialisation, the condition, the step
      here = exprs({&i->cfor->init, &i->cfor->expr}, at);
      insn(i->cfor->body);
      exprs({&i->cfor->step}, at + 2);
      break;
    }
    case cit_while:
      here = exprs({&i->cwhile->expr}, take_places(1));
      insn(i->cwhile->body);
      break;
    case cit_do:
      insn(i->cdo->body);
      here = i->cdo->body != nullptr ? i->cdo->body->ea : current;
      exprs({&i->cdo->expr}, take_places(1));
      break;
    case cit_switch:
      here = exprs({&i->cswitch->expr}, take_places(1));
      for (ccase_t &c : i->cswitch->cases) insn(&c);
      break;
    case cit_return:
      here = exprs({&i->creturn->expr}, take_places(1));
      break;
    default:
      break;
  }
  if (i->ea == BADADDR) i->ea = here;
}

}  // namespace

// call_eas: the calls in the order the source makes them, when the lifter wrote the source
// and so knows each call's instruction. `first` is taken on every expression root before its
// addresses are given. `then`, when given, on every root once they are, the definition
// addresses of the locals being found root by root then; else by a walk of the tree at the
// end. `each_insn` is taken on every statement.
void assign_item_eas(cfunc_t *func, func_t *pfn, const std::vector<ea_t> *call_eas,
                     const root_step &first, const root_step &then,
                     const std::function<void(cinsn_t *)> &each_insn) {
  ea_assigner a;
  a.first = first;
  a.then = then;
  a.each_insn = each_insn;
  ranked_definitions ranked(func->mba->vars);
  if (then) a.definitions = &ranked;
  a.current = func->entry_ea;
  if (pfn != nullptr) {
    for (ea_t ea = pfn->startEA; ea != BADADDR && ea < pfn->endEA; ea = next_head(ea, pfn->endEA)) {
      flags_t flags = getFlags(ea);
      if (!isCode(flags) || !hasValue(flags)) continue;  // no instruction without its bytes
      a.heads.push_back(ea);
      if (call_eas == nullptr && is_call_insn(ea)) a.calls.push_back(ea);
    }
  }
  if (call_eas != nullptr) a.calls = *call_eas;
  a.insn(&func->body);
  // A function without instructions (known only by its source) has nothing to match.
  if (!a.heads.empty() && a.source_calls != a.calls.size()) {
    ea_t first = a.source_calls < a.calls.size() ? a.calls[a.source_calls] : a.first_extra;
    qstring name = get_name_str(func->entry_ea);
    msg("%s: the pseudocode makes %u calls, the code %u; the first that does not match is at %a\n",
        name.empty() ? qformat("sub_%X", func->entry_ea).c_str() : name.c_str(),
        unsigned(a.source_calls), unsigned(a.calls.size()), first);
  }
  if (!then) {
    defea_finder f(func->mba->vars);
    f.apply_to(&func->body, nullptr);
  }
}
