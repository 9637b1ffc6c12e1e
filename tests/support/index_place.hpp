// A custom viewer's place that is an index 0, 1, 2...: copying, ordering and stepping back
// need nothing but the index. What the index shows, and where the walk forward ends, belong to
// the model behind the viewer, so Derived writes print, adjust, next, ending and generate.
// Shared by the viewer tests and the test plug-in's own viewer.
#pragma once
#include "kernwin.hpp"

template <class Derived>
class index_place_t : public place_t {
 public:
  uint32 n = 0;
  explicit index_place_t(uint32 v = 0) : n(v) {}
  uval_t idaapi touval(void *) const override { return n; }
  place_t *idaapi clone() const override {
    return new Derived(static_cast<const Derived &>(*this));
  }
  void idaapi copyfrom(const place_t *from) override {
    n = static_cast<const Derived *>(from)->n;
    lnnum = from->lnnum;
  }
  place_t *idaapi makeplace(void *, uval_t x, short ln) const override {
    static Derived p;
    p.n = x;
    p.lnnum = ln;
    return &p;
  }
  int idaapi compare(const place_t *t2) const override {
    uint32 m = static_cast<const Derived *>(t2)->n;
    return n == m ? 0 : n > m ? 1 : -1;
  }
  bool idaapi prev(void *) override {
    if (n == 0) return false;
    --n;
    return true;
  }
  bool idaapi beginning(void *) const override { return n == 0; }
};
