// Reading the database's initialised data as run-time type information is laid out: aligned
// dwords of every segment, pointers into the database, and the strings they point to.
#pragma once
#include <functional>

#include "core/sdk.hpp"

// The 4-byte aligned dwords of every segment with initialised bytes, read once for walks that
// pass over them more than once.
class dword_image_t {
 public:
  dword_image_t();

  // Calls visit(ea, value) for every dword, in address order. Stops early when visit returns
  // false; false then.
  template <typename Visit>
  bool for_each(Visit &&visit) const {
    for (const run_t &run : runs_)
      for (size_t i = 0; i < run.values.size(); ++i)
        if (!visit(run.start + 4 * ea_t(i), run.values[i])) return false;
    return true;
  }

 private:
  struct run_t {
    ea_t start = BADADDR;
    qvector<uint32> values;
  };
  qvector<run_t> runs_;
};

// The same walk over a fresh image.
bool for_each_dword(const std::function<bool(ea_t ea, uint32 value)> &visit);

// The dword at ea when all its bytes are in the database.
bool read_dword(ea_t ea, uint32 *value);

// The NUL-terminated string at ea, of at most max_len characters, all printable; false when
// there is none (a byte without a value, a control character, no end in time).
bool read_c_string(ea_t ea, size_t max_len, qstring *out);

// Whether the value is the address of a function's start.
bool points_to_function(uint32 value);

// The C++ name of a type from the Itanium mangled type name ("3one", "N2ns3barE"); false
// when it is none.
bool demangle_type_name(const char *mangled, qstring *out);
