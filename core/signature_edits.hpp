// Prototype edits of the function shown in a pseudocode view: drop an argument, drop the return
// value, switch to the calling convention with explicit locations.
#pragma once
#include "core/sdk.hpp"

// Turns the convention byte into the matching explicit-location convention (0xD0, 0xE0, 0xF0);
// false, with a message, for conventions that have no such counterpart.
bool convert_cc_to_usercall(func_type_info_t &fi);
// "Remove this argument": the argument under the cursor leaves the prototype.
bool remove_argument(vdui_t &vu);
// "Remove return type": the prototype declares no return value any more.
bool remove_return_type(vdui_t &vu);
// "Convert to __usercall": the prototype keeps its arguments with explicit locations.
bool convert_to_usercall(vdui_t &vu);
