#include "analysis/references_index.hpp"

#include "core/sdk.hpp"

namespace {
// False at load: an empty index of an unloaded module has nothing to be stale against.
bool references_stale = false;
}  // namespace

void mark_references_stale() { references_stale = true; }

bool references_are_stale() { return references_stale; }
