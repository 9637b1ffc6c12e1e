// Classes of programs built with Delphi. Each class is described in the program's data by a
// VMT header: a self pointer to its virtual method table, the class name as a Pascal short
// string, the instance size, a pointer to the parent's header and a table of published
// fields. The header is turned into labelled data, a class structure of the instance's size
// with one member per published field, and the structure of the virtual method table; the
// parent and the classes of the published fields are created the same way, first.
#pragma once
#include "core/sdk.hpp"

// Creates the class whose VMT header is at `ea`. False when `ea` is no address of the
// database, the class name is empty or longer than 50 characters, or its structure cannot be
// found or created; what was done before that stays.
bool create_delphi_class(ea_t ea);
