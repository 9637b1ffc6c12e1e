// "recognize shape" (T): the structures in which every offset the variable under the cursor is
// dereferenced at starts a member, or a new structure made from those dereferences; the
// variable becomes a pointer to the one the user picks.
#pragma once
#include "core/sdk.hpp"

bool recognize_shape(vdui_t &vu);
