// A class of the class store: a structure of the database with the address of its virtual
// table, the functions that belong to it and its parents.
#pragma once
#include <unordered_set>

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

// Appends functions to a class, each address once. A short list (most classes have a few
// functions) is walked; a long one is looked up in a set made once, when the list has grown
// long, so adding n functions to a long list takes time in proportion to n and the list.
class class_functions_appender_t {
 public:
  explicit class_functions_appender_t(class_info_t *ci);
  // False when `ea` is listed already or the list is full.
  bool add(ea_t ea);

 private:
  bool listed(ea_t ea);

  class_info_t *ci_;
  bool indexed_ = false;  // listed_ holds the whole list
  std::unordered_set<ea_t> listed_;
};
