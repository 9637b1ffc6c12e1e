// Moving a run of members into a structure of their own and back: "Extract object" replaces
// the run by one member of a new structure "NAME_obj_N" placed right after the source;
// "Unpack object" replaces an embedded structure member by copies of its members.
#pragma once
#include "core/sdk.hpp"

bool extract_object(uval_t idx, uval_t from, uval_t to);
bool unpack_object(uval_t idx, uval_t offset);
