// Lays the builder's fields out as a structure description: one member per field that has an
// enabled candidate, fields that start inside the previous member dropped, arrays sized up to
// the next typed field, the alignment the offsets allow, and byte-array members over the gaps.
#pragma once
#include "builder/new_struc.hpp"

using field_iter_t = std::map<uint32_t, scan_info_v2_t>::const_iterator;

// The members of the fields [first, end), at their offsets minus `base`. `default_align` is the
// database's default structure alignment (0: natural). The member-count word carries the
// number of members and the alignment code.
void layout_fields(field_iter_t first, field_iter_t end, uint32_t base, uint32_t default_align,
                   strtype_info_t *desc);
// Inserts a member "f<offset>" of _BYTE[n] before every member that does not start where the
// previous one ends, and updates the member count. False when members overlap.
bool fill_gaps(strtype_info_t *desc);
