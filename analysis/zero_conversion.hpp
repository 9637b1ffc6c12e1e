// Zero conversion: local variables that are only ever assigned the constant 0 are read as the
// number itself, because compilers keep a zeroed register or stack slot in place of it.
#pragma once
#include <vector>

#include "core/sdk.hpp"

// One walk over a function gathers which variables are zeroed and which are changed in any
// other way, and keeps, in walking order, the readings that could become 0: a variable read
// where it is not the first child of its parent. Once the walk is over, the kept readings of the
// variables that were only ever zeroed are replaced. A replaced reading is a leaf that nothing
// the walk gathers depends on, so replacing after the walk gives what replacing during a second
// walk would, without walking the tree again.
struct zeroizer_t : public ctree_visitor_t {
  // What is known of each variable, by index: a flag word per variable, as variable indices
  // are dense and a function has few of them.
  enum : unsigned char { ZEROED = 1, CHANGED = 2, MARKED = 4 };
  std::vector<unsigned char> vars;
  cfunc_t *func;

  explicit zeroizer_t(cfunc_t *f) : ctree_visitor_t(CV_FAST), func(f) {}
  int idaapi visit_expr(cexpr_t *e) override;
  int idaapi visit_insn(cinsn_t *i) override;
  // Replaces the kept readings of the zero-only variables, in walking order.
  void replace_readings();
  // Prints the report lines of the replaced readings, in the order they were replaced.
  void print_reports();

 private:
  void note(int varidx, unsigned char what);
  const qstring &report_line(int varidx, const lvar_t &var);
  void note_assignment(const cexpr_t *e);
  void note_helper_call_arguments(const cexpr_t *e);
  void mark_changed(const cexpr_t *operand);
  bool is_zero_only(int varidx) const;
  bool may_be_zero_only(int varidx) const;
  bool is_first_child(const cexpr_t *e);
  void replace_reading(cexpr_t *e);
  size_t report_length();

  // The expression visited last, when no statement came after it: an expression's first child
  // is visited right after it.
  const cexpr_t *previous_expr = nullptr;
  // The statements' own expressions that are variables, innermost last: a loop's own
  // expression comes after its initialisation or body, so it is kept until it is visited.
  std::vector<const cexpr_t *> own_expr_vars;
  // The readings that become 0 if their variable turns out to be zero-only.
  struct reading {
    cexpr_t *e;
    int varidx;
  };
  std::vector<reading> readings;
  // Each replaced variable's report line, written at its first replaced reading: the line
  // is the same for every reading of the variable.
  std::vector<qstring> report_lines;
  // "ADDRESS NAME: " of the function, which begins every report line.
  qstring report_prefix;
  // The report lines of the readings replaced so far, one per reading: printed as one message
  // once the walk is over, which costs one trip through the output window instead of one per
  // reading.
  qstring reports;
};

// Runs over a function whose ctree is final: replaces the readings of zero-only variables by 0,
// marks those variables "POSSIBLE ZERO" and reports every replaced reading, a line each.
void convert_zeroes(cfunc_t *func);
