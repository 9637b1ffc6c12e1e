// Host objects whose addresses a plug-in prints ("%p: refresh" of a graph, "%p: dblclicked
// on" of a graph viewer) come, in a scripted session, from a region mapped at a fixed
// address and are handed out in order, never reused, so that a session prints the same
// addresses on every run. Otherwise (and when the region cannot be mapped or is full) they
// come from the ordinary heap.
#pragma once
#include <cstddef>

namespace ui {

void set_stable_addresses(bool on);
void *stable_alloc(size_t size);
void stable_free(void *ptr);

}  // namespace ui
