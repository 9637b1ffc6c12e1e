// "Which struct matches here?": the structures whose layout equals a selected run of members.
#pragma once
#include "core/sdk.hpp"

// The run is from..to of the structure at `idx` (to: the start of its last member).
bool which_struct_matches(uval_t idx, uval_t from, uval_t to);
