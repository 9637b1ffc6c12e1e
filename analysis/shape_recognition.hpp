// "recognize shape" (T): the structures in which every offset the variable under the cursor is
// dereferenced at starts a member, or a new structure made from those dereferences; the
// variable becomes a pointer to the one the user picks.
#pragma once
#include <set>

#include "core/sdk.hpp"

bool recognize_shape(vdui_t &vu);

// The structures, in index order and unions left out, in which every offset starts a member
// (looking into embedded structures); none for an empty set.
qvector<tid_t> structures_of_shape(const std::set<int32> &offsets);
