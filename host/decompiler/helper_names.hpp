// Names of the decompiler's own helper macros and intrinsics.
#pragma once

// Whether a called name that the database does not know is one of the decompiler's helpers
// (LOBYTE, __ROL4__, qmemcpy, JUMPOUT, _mm_add_ps...).
bool is_decompiler_helper(const char *name);
