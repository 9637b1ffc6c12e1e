// A line of the Classes view. For each class of the class list, in list order: the class
// line, the line of its virtual table, then one line per function of the class. A place's
// number packs the three coordinates as class_index * 65536 + section * 16384 + func_index,
// so the lines of a class are told apart for its first 16384 functions.
#pragma once
#include "core/sdk.hpp"

constexpr uint32 class_line_section = 0;
constexpr uint32 vftable_line_section = 1;
constexpr uint32 function_line_section = 2;

constexpr bgcolor_t class_line_color = 0xC0C0FF;     // light red
constexpr bgcolor_t vftable_line_color = 0xC0FFC0;   // light green
constexpr bgcolor_t function_line_color = 0xC0FFFF;  // light yellow

class class_place_t : public place_t {
 public:
  uval_t class_index = 0;  // position in the class list, -1 for none
  uint32 section = class_line_section;
  uval_t func_index = 0;  // into the class's functions; 0 on the other two lines

  class_place_t() = default;
  class_place_t(uval_t class_idx, uint32 sect, uval_t func_idx, short ln = 0)
      : place_t(ln), class_index(class_idx), section(sect), func_index(func_idx) {}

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

  bool is_function_line() const { return section == function_line_section; }
};

// The text of a class's line, as generate shows it (without the background).
qstring class_line_text(const class_place_t &place);
