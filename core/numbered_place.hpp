// The place of a custom viewer whose lines are numbered 0, 1, 2...: the plug-in's own views
// are lists of such lines. Copying, ordering and every step of the walk need nothing but the
// number and how many lines there are, so a view's place class writes only three things:
//   void print(void *ud, char *buf, size_t bufsize) const;  what the place says of itself
//   uint32 line_count(void *ud) const;                      how many lines the model has now
//   int show(void *ud, char *lines[], int maxsize, int *default_lnnum,
//            color_t *prefix_color, bgcolor_t *bg_color) const;  what line n shows
// The viewer's user data `ud` is the view's model, handed to each. The count is asked anew at
// every step, so a model that shrinks while the view is open never leaves a place past its end.
#pragma once
#include "core/place_memory.hpp"
#include "core/sdk.hpp"

template <class Derived>
class numbered_place_t : public place_t {
 public:
  uint32 n = 0;  // the line's number, 0 for the first
  explicit numbered_place_t(uint32 number = 0, short ln = 0) : place_t(ln), n(number) {}

  uval_t idaapi touval(void *) const override { return n; }
  place_t *idaapi clone() const override { return qalloc_place_copy(derived()); }
  void idaapi copyfrom(const place_t *from) override {
    n = static_cast<const Derived *>(from)->n;
    lnnum = from->lnnum;
  }
  // The host keeps the result only until its next call, as it does with every makeplace.
  place_t *idaapi makeplace(void *, uval_t x, short ln) const override {
    static Derived made;
    made.n = uint32(x);
    made.lnnum = ln;
    return &made;
  }
  int idaapi compare(const place_t *t2) const override {
    const uint32 m = static_cast<const Derived *>(t2)->n;
    return n == m ? 0 : n > m ? 1 : -1;
  }
  void idaapi adjust(void *ud) override {
    const uint32 count = derived().line_count(ud);
    if (n >= count) n = count == 0 ? 0 : count - 1;
  }
  bool idaapi prev(void *) override {
    if (n == 0) return false;
    --n;
    return true;
  }
  bool idaapi next(void *ud) override {
    if (at_or_past_last(ud)) return false;
    ++n;
    return true;
  }
  bool idaapi beginning(void *) const override { return n == 0; }
  bool idaapi ending(void *ud) const override { return at_or_past_last(ud); }
  // A place past the end, or a budget of no lines, shows nothing; otherwise show writes at
  // most maxsize lines and says how many.
  int idaapi generate(void *ud, char *lines[], int maxsize, int *default_lnnum,
                      color_t *prefix_color, bgcolor_t *bg_color) const override {
    if (maxsize <= 0 || n >= derived().line_count(ud)) return 0;
    return derived().show(ud, lines, maxsize, default_lnnum, prefix_color, bg_color);
  }

 private:
  const Derived &derived() const { return static_cast<const Derived &>(*this); }
  // Whether n is the last line or past it; the sum cannot wrap at the largest number.
  bool at_or_past_last(void *ud) const { return uint64(n) + 1 >= derived().line_count(ud); }
};
