// Zero conversion: local variables that are only ever assigned the constant 0 are read as the
// number itself, because compilers keep a zeroed register or stack slot in place of it.
#pragma once
#include "core/sdk.hpp"

struct cfunc_t;

// Runs over a function whose ctree is final: replaces the readings of zero-only variables by 0,
// marks those variables "POSSIBLE ZERO" and reports every replaced reading.
void convert_zeroes(cfunc_t *func);
