// The consistency check of a function's ctree: what a pass must leave for the printer and
// the next pass. A broken tree is an internal error, as it is for the decompiler.
#include <set>

#include "decompiler/decompiler_host.hpp"
#include "kernwin.hpp"

namespace {

// Codes of the internal errors, one per broken rule.
enum verify_error {
  VERR_NO_OPERAND = 50100,    // an operand the operator needs is missing
  VERR_NO_TYPE = 50101,       // an expression without a type
  VERR_NO_NUMBER = 50102,     // a number without its value
  VERR_BAD_VAR = 50103,       // a variable that is not in the function's list
  VERR_NO_NAME = 50104,       // a helper or string without its text
  VERR_BAD_OP = 50105,        // an expression code where a statement belongs, or the reverse
  VERR_NO_STATEMENT = 50106,  // a statement without its parts
  VERR_UNUSED_LABEL = 50107,  // a label no goto names, where none is allowed
  VERR_NO_ARGS = 50108,       // a call without its argument list
  VERR_BAD_OBJECT = 50109,    // a global object without its address
};

struct verifier {
  std::set<int> labels, targets;

  void need(bool ok, verify_error code) const {
    if (!ok) interr(code);
  }

  void expr(const cexpr_t *e) {
    need(e != nullptr, VERR_NO_OPERAND);
    need(e->op <= cot_last && e->op != cot_empty, VERR_BAD_OP);
    need(!e->type.empty(), VERR_NO_TYPE);
    if (is_binary(e->op)) {
      need(e->x != nullptr && e->y != nullptr, VERR_NO_OPERAND);
      expr(e->x);
      expr(e->y);
      return;
    }
    switch (e->op) {
      case cot_tern:
        need(e->x != nullptr && e->y != nullptr && e->z != nullptr, VERR_NO_OPERAND);
        expr(e->x);
        expr(e->y);
        expr(e->z);
        return;
      case cot_call:
        need(e->x != nullptr, VERR_NO_OPERAND);
        need(e->a != nullptr, VERR_NO_ARGS);
        expr(e->x);
        for (const carg_t &c : *e->a) expr(&c);
        return;
      case cot_num:
        need(e->n != nullptr, VERR_NO_NUMBER);
        return;
      case cot_var:
        need(e->v.mba != nullptr && e->v.idx >= 0 && size_t(e->v.idx) < e->v.mba->vars.size(),
             VERR_BAD_VAR);
        return;
      case cot_obj:
        need(e->obj_ea != BADADDR, VERR_BAD_OBJECT);
        return;
      case cot_helper:
        need(e->helper != nullptr, VERR_NO_NAME);
        return;
      case cot_str:
        need(e->string != nullptr, VERR_NO_NAME);
        return;
      case cot_fnum:
      case cot_type:
        return;
      default:
        need(e->x != nullptr, VERR_NO_OPERAND);  // the unary operators, casts, member accesses
        expr(e->x);
        return;
    }
  }

  // The expression of a statement part that may be empty (a for's parts, return's value).
  void optional(const cexpr_t &e) {
    if (e.op != cot_empty) expr(&e);
  }

  void insn(const cinsn_t *i) {
    need(i != nullptr, VERR_NO_STATEMENT);
    need(i->op > cot_last, VERR_BAD_OP);
    if (i->label_num >= 0) labels.insert(i->label_num);
    switch (i->op) {
      case cit_block:
        need(i->cblock != nullptr, VERR_NO_STATEMENT);
        for (const cinsn_t &s : *i->cblock) insn(&s);
        return;
      case cit_expr:
        need(i->cexpr != nullptr, VERR_NO_STATEMENT);
        expr(i->cexpr);
        return;
      case cit_if:
        need(i->cif != nullptr && i->cif->ithen != nullptr, VERR_NO_STATEMENT);
        expr(&i->cif->expr);
        insn(i->cif->ithen);
        if (i->cif->ielse != nullptr) insn(i->cif->ielse);
        return;
      case cit_for:
        need(i->cfor != nullptr && i->cfor->body != nullptr, VERR_NO_STATEMENT);
        optional(i->cfor->init);
        optional(i->cfor->expr);
        optional(i->cfor->step);
        insn(i->cfor->body);
        return;
      case cit_while:
        need(i->cwhile != nullptr && i->cwhile->body != nullptr, VERR_NO_STATEMENT);
        expr(&i->cwhile->expr);
        insn(i->cwhile->body);
        return;
      case cit_do:
        need(i->cdo != nullptr && i->cdo->body != nullptr, VERR_NO_STATEMENT);
        insn(i->cdo->body);
        expr(&i->cdo->expr);
        return;
      case cit_switch:
        need(i->cswitch != nullptr, VERR_NO_STATEMENT);
        expr(&i->cswitch->expr);
        for (const ccase_t &c : i->cswitch->cases) insn(&c);
        return;
      case cit_return:
        need(i->creturn != nullptr, VERR_NO_STATEMENT);
        optional(i->creturn->expr);
        return;
      case cit_goto:
        need(i->cgoto != nullptr, VERR_NO_STATEMENT);
        targets.insert(i->cgoto->label_num);
        return;
      case cit_asm:
        need(i->casm != nullptr, VERR_NO_STATEMENT);
        return;
      default:
        return;
    }
  }
};

}  // namespace

void cfunc_t::verify(allow_unused_labels_t aul, bool) const {
  verifier v;
  v.insn(&body);
  if (aul == FORBID_UNUSED_LABELS)
    for (int label : v.labels) v.need(v.targets.count(label) != 0, VERR_UNUSED_LABEL);
}
