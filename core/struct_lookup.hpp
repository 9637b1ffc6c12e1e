// Which structures a number or a variable may belong to: structures of a size, structures
// with a member starting at an offset, functions taking a structure as an argument. Each
// answers in a modal chooser whose pick jumps to the structure or the function.
#pragma once
#include "core/sdk.hpp"

// Numbers above this are no plausible size or offset of a structure.
constexpr uint32 max_lookup_number = 0x1000000;

// The view's current item is a numeric constant no larger than max_lookup_number.
bool can_lookup_number(vdui_t &vu);

// "structures of this size": lists them, opens the Structures window at the pick. True, also
// when the list is empty or nothing was picked.
bool show_structs_of_size(uval_t size);
// The popup commands on a numeric constant under the keyboard cursor.
bool show_structs_of_this_size(vdui_t &vu);
bool show_structs_with_offset(vdui_t &vu);

// The start of every function with an argument whose type leads to the structure `goal`
// (through pointers and arrays), once for each such argument, in the order of the functions.
// A function counts only when its prototype is stored or fully guessed. The scan shows a
// wait box and stops early, with what it found so far, when the user cancels it. Nothing for
// BADADDR.
qvector<ea_t> functions_taking_struct(tid_t goal);

// Lists those functions in the function chooser titled with the structure's name; a pick
// opens the function's pseudocode.
void show_function_with_this_struct_tid_as_parameter(tid_t goal);

// The IDC function structs_of_size(size): the size lookup from scripts; the status is 0.
error_t idaapi structs_of_size_idc(idc_value_t *argv, idc_value_t *res);
