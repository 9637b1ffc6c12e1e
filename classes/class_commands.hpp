// The commands that fill and edit the class store and the prototypes of class functions.
// Each stores a record it changed at once; none of them refreshes the Classes view.
#pragma once
#include "classes/class_info.hpp"
#include "classes/class_place.hpp"

// "Add to classes" in the Structures window: makes the structure under the cursor a class.
// False when the window has no position or no structure is there.
bool add_to_classes();

// "Import from Structures": every structure whose first member looks like a table pointer
// (its name starts with "VT" or contains "vt_", in any case) becomes a class; when that
// member's type leads to a table structure bound to its table, the class takes the table's
// address, the functions of its slots (thunks with their targets) and the functions that
// refer to the table.
bool import_from_structures();

// Adds the function of every data reference to the class's table. True when at least one
// reference came from a function. The record is not stored here.
bool add_ctors_dtors(class_info_t *ci);

// The class and function a place stands for: a function line whose class is found and whose
// index is within the class's functions.
bool class_function_at(const class_place_t &place, class_info_t **ci, ea_t *func);

// The Classes view's commands, on the viewer's keyboard position.
bool rename_class_function(TCustomControl *viewer);       // "Rename function"
bool retype_class_function(TCustomControl *viewer);       // "Retype function"
bool set_first_arg_type_command(TCustomControl *viewer);  // "Set first argument type"
bool scan_class_functions(TCustomControl *viewer);        // "Scan for class functions"
bool add_ctors_dtors_command(TCustomControl *viewer);     // "add constructor / destructor"

// Gives the first argument of the place's class function the type "pointer to the class".
bool set_first_arg_type(const class_place_t &place);
