// Constants as the decompiler shows them: an address of the database reads as its name
// (`&off_804A0FC`, a function's name, a string literal), any other number as a number.
#pragma once
#include "decompiler/lifter/expr.hpp"
#include "pro.hpp"

namespace lifter {

eptr constant_value(uint32 v);
// The address of an absolute memory operand; a load through it reads as the global's name.
eptr global_address(ea_t ea);
std::string c_string_literal(ea_t ea);
// An address the code computed from its own position, as what lies there reads: a function's
// name, a string literal, `&name` (its width the item's, so that a load reads as the name);
// any other value unchanged.
eptr spelled_address(const eptr &e);  // "" when no printable string starts at ea

}  // namespace lifter
