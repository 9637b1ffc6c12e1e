// The size a data item of one flag kind takes by itself, for data definitions and structure
// members alike, which both fall back to it when no size is given.
#pragma once
#include "bytes.hpp"

// 0 for kinds with no size of their own (strings, alignment) and for a structure kind
// without a structure (tid BADADDR).
asize_t natural_data_size(flags_t dataflag, tid_t tid);
