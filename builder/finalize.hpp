// "finalize structure": the builder's fields become a new structure type, and a pointer to it
// goes to the variable (or global object) under the cursor, to every followed variable of
// every scanned function and, from a global target, to the scanned globals. The builder is
// empty afterwards.
#pragma once
#include "builder/new_struc.hpp"

// False (nothing changed, builder kept) when the cursor is on no variable or named global,
// when no field has a type, or when the user cancels the declaration.
bool finalize_structure(vdui_t &vu, new_struc_t &builder);
