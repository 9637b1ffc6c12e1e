/*
 * Tells what the view's current item is and what encloses it, reading the item as it stands. The
 * parent lookups go through parent_in_view, which accepts a null item, so steps can be chained and
 * the final pointer tested.
 */
#include "core/cursor.hpp"

cexpr_t *expr_under_cursor(vdui_t &vu) {
  // A statement is a current item of the same kind; only an expression node has operands.
  if (vu.item.citype != VDI_EXPR || vu.item.it == nullptr || !vu.item.it->is_expr()) return nullptr;
  return vu.item.e;
}

cexpr_t *expr_under_cursor(vdui_t &vu, ctype_t op) {
  cexpr_t *e = expr_under_cursor(vu);
  return e != nullptr && e->op == op ? e : nullptr;
}

citem_t *parent_in_view(vdui_t &vu, const citem_t *item) {
  cfunc_t *func = vu.cfunc.get();
  if (func == nullptr || item == nullptr) return nullptr;
  return func->find_parent_of(item);
}

cexpr_t *parent_expr_of_kind(vdui_t &vu, const citem_t *item, ctype_t op) {
  citem_t *parent = parent_in_view(vu, item);
  if (parent == nullptr || !parent->is_expr() || parent->op != op) return nullptr;
  // The cast is valid only after is_expr(), since a parent may also be a statement.
  return static_cast<cexpr_t *>(parent);
}

citem_t *parent_past_casts(vdui_t &vu, const citem_t *item, int max_casts) {
  citem_t *parent = parent_in_view(vu, item);
  // With max_casts 0 the direct parent is returned, even if it is a cast.
  for (int skipped = 0; parent != nullptr && parent->op == cot_cast && skipped < max_casts;
       ++skipped)
    parent = parent_in_view(vu, parent);
  return parent;
}

lvar_t *argument_under_cursor(vdui_t &vu) {
  // get_lvar() also answers for a variable used in an expression, which must not count here.
  if (vu.item.citype != VDI_LVAR) return nullptr;
  lvar_t *var = vu.item.get_lvar();
  return var != nullptr && var->is_arg_var() ? var : nullptr;
}

bool on_function_header(vdui_t &vu) { return vu.item.citype == VDI_FUNC; }
