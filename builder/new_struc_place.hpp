// A position in the "new structure" view: one candidate line of one field (the marker lines of
// the last-accessed offsets follow a field's last candidate). Every operation reads the live
// builder state, the viewer's user data.
#pragma once
#include "builder/new_struc.hpp"

class new_struc_place_t : public place_t {
 public:
  int32_t index = 0;  // field index in offset order; -1: no field
  int32_t sub = 0;    // candidate index within the field

  new_struc_place_t() = default;
  new_struc_place_t(int32_t i, int32_t s, short ln = 0) : place_t(ln), index(i), sub(s) {}

  void idaapi print(void *ud, char *buf, size_t bufsize) const override;
  uval_t idaapi touval(void *ud) const override;
  place_t *idaapi clone() const override;
  void idaapi copyfrom(const place_t *from) override;
  place_t *idaapi makeplace(void *ud, uval_t x, short lnnum) const override;
  int idaapi compare(const place_t *t2) const override;
  void idaapi adjust(void *ud) override;
  bool idaapi prev(void *ud) override;
  bool idaapi next(void *ud) override;
  bool idaapi beginning(void *ud) const override;
  bool idaapi ending(void *ud) const override;
  int idaapi generate(void *ud, char *lines[], int maxsize, int *default_lnnum,
                      color_t *prefix_color, bgcolor_t *bg_color) const override;
};

// The background of a candidate line: grey when disabled, yellow while its field has more
// than one enabled candidate, white otherwise.
constexpr bgcolor_t conflict_bgcolor = 0xA0FFFF;
constexpr bgcolor_t plain_bgcolor = 0xFFFFFF;
constexpr bgcolor_t disabled_bgcolor = 0xDCDCDC;
