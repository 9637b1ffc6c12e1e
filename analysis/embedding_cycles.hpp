// Structures that contain themselves. No real layout does, but the database can come to hold
// one: a structure embedded somewhere keeps its embedding when it grows afterwards, so A can
// embed B while B, sized by an older A, embeds A. Expanding such containment would never end.
#pragma once
#include <vector>

#include "analysis/references_index.hpp"

// For each direct container entry of `direct` (indexed like it: list of the contained
// structure, then entry), whether the entry closes a cycle: the container is itself contained,
// directly or not, in the structure of the list.
std::vector<std::vector<bool>> entries_on_cycles(const std::vector<std::vector<backref_t>> &direct);
