// The offsets at which a local variable, used as a pointer, is dereferenced in one function:
// the variable's "shape". Copies made by plain assignment to other locals are followed in the
// order the walk meets them. One line per understood access goes to the output window.
#pragma once
#include <set>

#include "core/sdk.hpp"

struct offset_locator_t : public ctree_parentee_t {
  lvars_t *lvars;              // the function's variables (not owned)
  lvar_t *start_var;           // the variable the locator was made for (not owned)
  std::set<int> tracked_vars;  // indexes in lvars: the start variable and its copies
  std::set<int32> offsets;     // the result: byte offsets of the accesses

  offset_locator_t(lvars_t *lvars, lvar_t *start_var);

  int idaapi visit_insn(cinsn_t *) override { return 0; }
  int idaapi visit_expr(cexpr_t *e) override;
  int idaapi leave_insn(cinsn_t *) override { return 0; }
  int idaapi leave_expr(cexpr_t *) override { return 0; }

 private:
  bool is_tracked(const cexpr_t *e) const;
  const char *name_of(const cexpr_t *var) const;
  bool follow_copy(const cexpr_t *assignment);
  void record_member_access(const cexpr_t *access);
  void record_variable_use(const cexpr_t *var);
  void record_cast_dereference(const cexpr_t *deref);
  void print_variable_use(const cexpr_t *var, int32 delta, const typestring &access_type,
                          bool array) const;
};
