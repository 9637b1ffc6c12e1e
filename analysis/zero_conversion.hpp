// Zero conversion: local variables that are only ever assigned the constant 0 are read as the
// number itself, because compilers keep a zeroed register or stack slot in place of it.
#pragma once
#include <vector>

#include "core/sdk.hpp"

// Two walks over one function: the first gathers which variables are zeroed and which are
// changed in any other way; the second (which goes on gathering) replaces the readings of the
// variables that were only ever zeroed.
struct zeroizer_t : public ctree_parentee_t {
  // What is known of each variable, by index: a flag word per variable, as variable indices
  // are dense and a function has few of them.
  enum : unsigned char { ZEROED = 1, CHANGED = 2, MARKED = 4 };
  std::vector<unsigned char> vars;
  cfunc_t *func;
  bool second_pass;

  explicit zeroizer_t(cfunc_t *f) : func(f), second_pass(false) {}
  int idaapi visit_expr(cexpr_t *e) override;
  // Prints the report lines of the replaced readings, in the order they were replaced.
  void print_reports();

 private:
  void note(int varidx, unsigned char what);
  const qstring &report_line(int varidx, const lvar_t &var);
  void note_assignment(const cexpr_t *e);
  void note_helper_call_arguments(const cexpr_t *e);
  void mark_changed(const cexpr_t *operand);
  bool is_zero_only(int varidx) const;
  bool is_first_child_of_parent(const cexpr_t *e);
  void replace_reading(cexpr_t *e);

  // Each replaced variable's report line, written at its first replaced reading: the line
  // is the same for every reading of the variable.
  std::vector<qstring> report_lines;
  // The report lines of the readings replaced so far, one per reading: printed as one message
  // once the walk is over, which costs one trip through the output window instead of one per
  // reading.
  qstring reports;
};

// Runs over a function whose ctree is final: replaces the readings of zero-only variables by 0,
// marks those variables "POSSIBLE ZERO" and reports every replaced reading, a line each.
void convert_zeroes(cfunc_t *func);
