// The "new structure" view: the builder's fields as candidate lines, where the user disables
// candidates, changes types, marks arrays, moves the master offset, nests fields and packs a
// nested run into a substructure, and reaches the detected functions.
#pragma once
#include "builder/new_struc.hpp"

// "open structure builder": shows the view (or switches to it when it is open). Always true.
bool open_builder_view(new_struc_t *builder);
