// Creating a new structure type: the user confirms (or edits) its declaration, the type is
// stored in the local types under the first free name and imported into the structure list.
#pragma once
#include "builder/struct_layout.hpp"

// Names the type "struct_<base_name>_<n>" (the first n with no such type), shows its
// declaration for confirmation, stores what the user confirmed and imports it. *out becomes a
// reference to the new type. False when the type cannot be printed or the user cancels;
// nothing is created then.
bool create_struct_type(const char *base_name, typestring *out, const qtype &type,
                        const qtype &fields);

// Builds the structure of the builder's fields [first, end) (first nullptr: from the first
// field, at offset 0; end nullptr: to the last) and creates it with create_struct_type. The
// description, gaps included, goes to *desc when given. False when no field has a type, or on
// cancel.
bool build_struct_type(const new_struc_t &builder, const char *base_name, typestring *out,
                       strtype_info_t *desc, const field_iter_t *first, const field_iter_t *end);
