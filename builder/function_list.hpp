// The functions the scans found receiving a pointer into the structure, visited one after the
// other so that the scan can go on in each of them.
#pragma once
#include "builder/struc_view.hpp"

// The first use of a scanned global object in a function.
struct glob_vars_locator_t : public ctree_parentee_t {
  new_struc_t *builder;
  cexpr_t *found = nullptr;
  explicit glob_vars_locator_t(new_struc_t *b) : builder(b) {}
  int idaapi visit_expr(cexpr_t *e) override;
};

// "show function list": the detected functions not visited yet; a pick opens one in the
// pseudocode window. False only without a view.
bool show_function_list(struc_view_t *view);
// "jump to next function in function list": opens the first function not visited yet in a new
// pseudocode window, reports the argument that carries the pointer and puts the cursor on the
// use of a scanned global. False when there is no such function.
bool jump_to_next_function(struc_view_t *view);
// Whether the commands have something to offer (the view's popup asks).
bool has_detected_functions(const new_struc_t &builder);
bool has_unvisited_functions(const new_struc_t &builder);
