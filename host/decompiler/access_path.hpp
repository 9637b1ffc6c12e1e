// Where a pointer expression points, in bytes from a base pointer, and the member and element
// accesses that reach a given byte of a structure.
#pragma once
#include <vector>

#include "hexrays.hpp"

// A pointer expression read as base + bytes + the sum of term * factor (factors in bytes).
struct byte_address {
  cexpr_t *base = nullptr;  // a pointer expression that is no sum and no byte cast of one
  int64 bytes = 0;
  struct term {
    cexpr_t *value;
    int64 factor;
  };
  std::vector<term> terms;
  // How the expression was written: whether it summed in elements of another size than the
  // access's, how many pointer casts it had, and whether the only one sits right on the base
  // (the form *((T *)p + i) has exactly that).
  bool mixed_units = false;
  int casts = 0;
  bool cast_on_base = false;
};

// Reads e (pointer-typed) into base, bytes and terms; `unit` is the access size the result is
// for (0: none).
byte_address read_byte_address(cexpr_t *e, size_t unit);

// The size of what a pointer type points to; 1 for void and types of unknown size.
size_t pointee_size(const typestring &ptr);

// Member accesses and subscripts from a structure or union pointer (arrow) or value down to
// the byte `bytes` (+ terms, which only subscripts of arrays can take): to the member of
// `want_size` bytes there (the access's type `want_type` picks among a union's members), or,
// with want_size 0, to the outermost member that starts there. nullptr when the layout has
// no such path; the base and the terms' values are taken into the new nodes on success.
cexpr_t *build_access_path(cexpr_t *base, bool arrow, const byte_address &at, size_t want_size,
                           const typestring &want_type);

// Whether an access of type `access` reads a value of type `value` as it is (the same type, or
// a scalar read as the untyped _BYTE.._QWORD of its size, or the other way round).
bool reads_as_is(const typestring &access, const typestring &value);
bool is_unknown_type(const typestring &t);
