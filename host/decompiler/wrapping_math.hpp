// Arithmetic on the constants of the code: it wraps as the machine's does, where C's signed
// operations would overflow on a constant no compiler would emit but a hostile text may hold.
#pragma once
#include <cstdint>

inline int64_t wrapping_mul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
inline int64_t wrapping_add(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
