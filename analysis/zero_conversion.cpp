// Zero conversion: readings of variables that only ever hold 0 become the constant 0.
#include "analysis/zero_conversion.hpp"

#include "core/helpers.hpp"

namespace {

const char possible_zero_mark[] = "POSSIBLE ZERO";

bool is_compound_assignment(ctype_t op) { return op >= cot_asgbor && op <= cot_asgumod; }

// Taking the address, or stepping the variable, changes or exposes it.
bool changes_its_operand(ctype_t op) {
  return op == cot_ref || op == cot_postinc || op == cot_postdec || op == cot_preinc ||
         op == cot_predec;
}

// Only a plain number node counts: a cast of 0 or an expression worth 0 is a change.
bool is_constant_zero(const cexpr_t *e) {
  return e != nullptr && e->op == cot_num && e->n != nullptr && e->numval() == 0;
}

bool is_variable(const cexpr_t *e) { return e != nullptr && e->op == cot_var; }

// Leaves keep their own data where operators keep their operands: only these have an x.
bool has_operands(ctype_t op) { return (op >= cot_comma && op <= cot_memptr) || op == cot_sizeof; }

}  // namespace

int idaapi zeroizer_t::visit_expr(cexpr_t *e) {
  switch (e->op) {
    case cot_var:
      if (!is_first_child(e) && may_be_zero_only(e->v.idx)) readings.push_back({e, e->v.idx});
      break;
    case cot_asg:
      note_assignment(e);
      break;
    case cot_call:
      note_helper_call_arguments(e);
      break;
    default:
      if (is_compound_assignment(e->op) || changes_its_operand(e->op)) mark_changed(e->x);
      break;
  }
  previous_expr = e;
  return 0;
}

int idaapi zeroizer_t::visit_insn(cinsn_t *i) {
  previous_expr = nullptr;
  const cexpr_t *own = i->own_expr();
  if (is_variable(own)) own_expr_vars.push_back(own);
  return 0;
}

// Variables with a negative index are never replaced, so nothing is kept of them.
void zeroizer_t::note(int varidx, unsigned char what) {
  if (varidx < 0) return;
  if (size_t(varidx) >= vars.size()) vars.resize(size_t(varidx) + 1, 0);
  vars[varidx] |= what;
}

void zeroizer_t::note_assignment(const cexpr_t *e) {
  if (!is_variable(e->x)) return;
  note(e->x->v.idx, is_constant_zero(e->y) ? ZEROED : CHANGED);
}

// A named routine (an intrinsic) may write through or keep whatever it is handed.
void zeroizer_t::note_helper_call_arguments(const cexpr_t *e) {
  if (e->x == nullptr || e->x->op != cot_helper || e->a == nullptr) return;
  for (const carg_t &arg : *e->a) mark_changed(&arg);
}

void zeroizer_t::mark_changed(const cexpr_t *operand) {
  if (is_variable(operand)) note(operand->v.idx, CHANGED);
}

// A variable changed otherwise than by zeroing stays so: its readings need not be kept.
bool zeroizer_t::may_be_zero_only(int varidx) const {
  return varidx >= 0 && (size_t(varidx) >= vars.size() || (vars[varidx] & CHANGED) == 0);
}

bool zeroizer_t::is_zero_only(int varidx) const {
  return varidx >= 0 && size_t(varidx) < vars.size() &&
         (vars[varidx] & (ZEROED | CHANGED)) == ZEROED;
}

const qstring &zeroizer_t::report_line(int varidx, const lvar_t &var) {
  if (report_lines.size() <= size_t(varidx)) report_lines.resize(vars.size());
  qstring &line = report_lines[varidx];
  if (line.empty()) {
    if (report_prefix.empty()) {
      char func_name[1024];
      if (get_func_name(func->entry_ea, func_name, sizeof(func_name)) == nullptr)
        func_name[0] = '\0';
      report_prefix = qformat("%08X %s: ", func->entry_ea, func_name);
    }
    line = report_prefix;
    line += "zeroing var ";
    line += var.name.c_str();
    line += " \n";
  }
  return line;
}

// The first child of a node is what it stands on: the target of an assignment, the operand of
// a dereference, the left side of an operation, a statement's own expression. Those readings
// are kept so that the pseudocode still says what is tested, returned or written.
bool zeroizer_t::is_first_child(const cexpr_t *e) {
  if (previous_expr != nullptr && has_operands(previous_expr->op) && previous_expr->x == e)
    return true;
  if (own_expr_vars.empty() || own_expr_vars.back() != e) return false;
  own_expr_vars.pop_back();
  return true;
}

void zeroizer_t::replace_readings() {
  reports.reserve(report_length());
  for (const reading &r : readings)
    if (is_zero_only(r.varidx)) replace_reading(r.e);
  readings.clear();
}

// The report is one text that grows by a line per replaced reading: its length is known
// before the first one, so that it is written once and not moved as it grows.
size_t zeroizer_t::report_length() {
  lvars_t *lvars = func->get_lvars();
  size_t length = reports.size();
  if (lvars == nullptr) return length;
  for (const reading &r : readings)
    if (is_zero_only(r.varidx) && size_t(r.varidx) < lvars->size())
      length += report_line(r.varidx, (*lvars)[r.varidx]).size();
  return length;
}

void zeroizer_t::replace_reading(cexpr_t *e) {
  lvars_t *lvars = func->get_lvars();
  if (lvars == nullptr || size_t(e->v.idx) >= lvars->size()) return;
  lvar_t &var = (*lvars)[e->v.idx];
  if ((vars[e->v.idx] & MARKED) == 0) {
    if (var.cmt.find(possible_zero_mark) == qstring::npos) var.cmt += possible_zero_mark;
    vars[e->v.idx] |= MARKED;
  }
  reports += report_line(e->v.idx, var);
  e->put_number(func, 0, 4, no_sign);
}

void zeroizer_t::print_reports() {
  if (!reports.empty()) print("%s", reports.c_str());
  reports.clear();
}

void convert_zeroes(cfunc_t *func) {
  if (func == nullptr) return;
  zeroizer_t zeroizer(func);
  zeroizer.apply_to(&func->body, nullptr);
  zeroizer.replace_readings();
  zeroizer.print_reports();
}
