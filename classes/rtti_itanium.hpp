// The Itanium C++ ABI's run-time type information (GCC, Clang): typeinfo objects of the three
// kinds the runtime defines, and the virtual tables whose typeinfo slot points to them.
//
// 32-bit layouts, in dwords:
//   __class_type_info      vptr, name
//   __si_class_type_info   vptr, name, base typeinfo
//   __vmi_class_type_info  vptr, name, flags, base count, then per base: typeinfo and
//                          offset_flags (offset << 8; bit 0 virtual, bit 1 public)
//   virtual table          [virtual-base offsets...], offset to top, typeinfo, slots...
// The address point (what an object's table pointer holds) is the first slot. A class with
// several bases has a secondary table per base subobject with a pointer, its offset to top
// being minus that subobject's offset.
#pragma once
#include "classes/rtti_model.hpp"

// Adds every class whose typeinfo the database holds to the model. Typeinfo objects are
// found by their own table pointers (the runtime's three tables, by name when the database
// names them) and the mangled names they point to, so a binary without symbols is read too.
void read_itanium_rtti(rtti_model_t *model);
