// The run-time type information Microsoft's compiler writes (32-bit), all of it in dwords:
//   virtual table           [-1] complete object locator, then the slots (the address point)
//   complete object locator signature 0, offset of the table's subobject, constructor
//                           displacement offset, type descriptor, class hierarchy descriptor
//   type descriptor         type_info table pointer, spare, name ".?AVname@@" (".?AU" struct)
//   hierarchy descriptor    signature 0, attributes (1 multiple, 2 virtual inheritance), base
//                           count, base class array
//   base class array        base class descriptors: the class itself first, then every base,
//                           each followed by the bases it contains
//   base class descriptor   type descriptor, contained bases, displacement {mdisp, pdisp
//                           (-1: no virtual base), vdisp}, attributes
#pragma once
#include "classes/rtti_model.hpp"

// Adds every class with a type descriptor and a hierarchy descriptor to the model, with its
// direct bases and the tables its complete object locators lead to.
void read_msvc_rtti(rtti_model_t *model);

// The C++ name of a type descriptor's name (".?AVbar@foo@@" is foo::bar); false when the name
// is no class or structure name.
bool msvc_class_name(const char *decorated, qstring *out);
