// Lookups that help decide which structure a number or a variable belongs to. The functions
// that take a structure as an argument are listed for the Classes view's function scan.
#pragma once
#include "core/sdk.hpp"

// The start of every function with an argument whose type leads to the structure `goal`
// (through pointers and arrays), once for each such argument, in the order of the functions.
// A function counts only when its prototype is stored or fully guessed. The scan shows a
// wait box and stops early, with what it found so far, when the user cancels it. Nothing for
// BADADDR.
qvector<ea_t> functions_taking_struct(tid_t goal);

// Lists those functions in the function chooser titled with the structure's name; a pick
// opens the function's pseudocode.
void show_function_with_this_struct_tid_as_parameter(tid_t goal);
