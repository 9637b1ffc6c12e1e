// Places in the memory the host expects them in. The host disposes of a place that clone()
// made by destroying it and releasing its memory with qfree, so clone() builds the copy in
// qalloc memory, and a copy the plug-in keeps for itself is released the same way.
#pragma once
#include <memory>
#include <new>

#include "core/sdk.hpp"

// `what` names the place in the out-of-memory report.
template <class Place>
Place *qalloc_place_copy(const Place &p, const char *what = "place") {
  void *memory = qalloc(sizeof(Place));
  if (memory == nullptr) nomem("%s", what);
  return new (memory) Place(p);
}

struct place_release {
  void operator()(place_t *p) const {
    if (p == nullptr) return;
    p->~place_t();
    qfree(p);
  }
};

template <class Place>
using owned_place = std::unique_ptr<Place, place_release>;
