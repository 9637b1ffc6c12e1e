// What a binary's run-time type information says of its classes, whichever compiler wrote it:
// each class's name, its bases with their offsets, and its virtual tables with the offset of
// the subobject each one serves.
#pragma once
#include <map>
#include <set>

#include "core/sdk.hpp"

struct rtti_base_t {
  ea_t type = BADADDR;  // the base's type record
  int32 offset = 0;     // where the base lies in the class (0 for a virtual base)
  bool is_virtual = false;
  // A virtual base's offset is kept in the class's primary table: the byte offset of that
  // entry from the address point (negative); 0 when the layout does not say.
  int32 offset_slot = 0;
};

struct rtti_table_t {
  ea_t address_point = BADADDR;  // the first slot, where objects' table pointers point
  int32 subobject = 0;           // offset of the subobject whose pointer holds this table
  bool construction = false;     // a table used only while a derived class is constructed
  qstring served_base;           // for a construction table: the class it is made for
};

struct rtti_class_t {
  ea_t type = BADADDR;  // the class's type record (typeinfo or type descriptor)
  qstring name;         // demangled, as a C++ programmer writes it
  qvector<rtti_base_t> bases;
  qvector<rtti_table_t> tables;
  std::set<uint32> allocated;  // the byte counts the code allocates its objects with
};

// The classes by the address of their type record, which keeps runs in address order.
struct rtti_model_t {
  std::map<ea_t, rtti_class_t> classes;
  qvector<qstring> problems;  // one line per record that was skipped, and why

  const rtti_class_t *find(ea_t type) const {
    auto it = classes.find(type);
    return it == classes.end() ? nullptr : &it->second;
  }
};
