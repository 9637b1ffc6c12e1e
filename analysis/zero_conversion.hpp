// Zero conversion: local variables that are only ever assigned the constant 0 are read as the
// number itself, because compilers keep a zeroed register or stack slot in place of it.
#pragma once
#include <set>

#include "core/sdk.hpp"

// Two walks over one function: the first gathers which variables are zeroed and which are
// changed in any other way; the second (which goes on gathering) replaces the readings of the
// variables that were only ever zeroed.
struct zeroizer_t : public ctree_parentee_t {
  std::set<int> changed;  // variable indices given a value other than 0, or exposed
  std::set<int> zeroed;   // variable indices assigned the constant 0
  cfunc_t *func;
  bool second_pass;

  explicit zeroizer_t(cfunc_t *f) : func(f), second_pass(false) {}
  int idaapi visit_expr(cexpr_t *e) override;

 private:
  void note_assignment(const cexpr_t *e);
  void note_helper_call_arguments(const cexpr_t *e);
  void mark_changed(const cexpr_t *operand);
  bool is_zero_only(int varidx) const;
  bool is_first_child_of_parent(const cexpr_t *e);
  void replace_reading(cexpr_t *e);
};

// Runs over a function whose ctree is final: replaces the readings of zero-only variables by 0,
// marks those variables "POSSIBLE ZERO" and reports every replaced reading.
void convert_zeroes(cfunc_t *func);
