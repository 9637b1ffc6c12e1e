// A class of the class store: a structure of the database with the address of its virtual
// table, the functions that belong to it and its parents.
#pragma once
#include "core/sdk.hpp"

// A stored list's entry count is 16 bits wide, so no list of a class holds more entries.
constexpr size_t max_class_list_entries = 0xFFFF;

struct class_info_t {
  tid_t tid = BADADDR;      // the class structure, whose netnode holds the record
  qvector<ea_t> functions;  // in the order they were added, each address once
  qvector<uval_t> parents;  // the first one is shown as the class's base
  ea_t vtable = BADADDR;    // BADADDR when the class has no virtual table
  uint32 reserved = 0;      // carried through unchanged
};

// Appends `ea` to the class's functions unless it is there already. False when it was there
// or the list is full.
bool add_class_function(class_info_t *ci, ea_t ea);
