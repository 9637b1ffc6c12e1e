// The Classes view: a text view in its own form "Classes" listing every class of the class
// store with its virtual table and functions, from which the user opens structures and
// functions, drops functions from a class and runs the class commands.
#pragma once
#include "core/sdk.hpp"

// The menu command "Classes": opens the view, or brings the open one to the front.
bool idaapi open_classes_view(void *ud);
