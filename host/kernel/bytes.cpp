// Byte values and per-byte flags.
#include <algorithm>

#include "kernel/database.hpp"

flags_t get_flags_ex(ea_t ea, int how) {
  const flags_t *f = flag_slot(ea);
  if (f == nullptr) return 0;
  return (how & GFE_VALUE) != 0 ? *f : (*f & ~MS_VAL);
}

flags_t getFlags(ea_t ea) { return get_flags_ex(ea, GFE_VALUE); }

bool isEnabled(ea_t ea) { return find_segment_rec(ea) != nullptr; }

// Bytes without a value read as 0xFF, so that a value read from outside the loaded image
// has all bits set.
uchar get_byte(ea_t ea) {
  const flags_t *f = flag_slot(ea);
  return f != nullptr && hasValue(*f) ? uchar(*f & MS_VAL) : 0xFF;
}

ushort get_word(ea_t ea) { return ushort(get_byte(ea) | (get_byte(ea + 1) << 8)); }

// One segment lookup for the four bytes when they lie in one segment (get_many_bytes).
uint32 get_long(ea_t ea) {
  uchar b[4];
  get_many_bytes(ea, b, sizeof(b));
  return uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
}

uint32 get_full_long(ea_t ea) { return get_long(ea); }

uint64 get_qword(ea_t ea) { return uint64(get_long(ea)) | (uint64(get_long(ea + 4)) << 32); }

bool get_many_bytes(ea_t ea, void *buf, ssize_t size) {
  if (size < 0 || buf == nullptr) return false;
  uchar *out = static_cast<uchar *>(buf);
  bool all = true;
  // The bytes of one segment are read with one segment lookup.
  for (ssize_t i = 0; i < size;) {
    const ea_t at = ea + ea_t(i);
    const segment_rec *s = find_segment_rec(at);
    if (s == nullptr) {
      out[i++] = 0xFF;
      all = false;
      continue;
    }
    const flags_t *f = &s->flags[at - s->seg.startEA];
    const uint64 run = std::min<uint64>(uint64(size - i), uint64(s->seg.endEA - at));
    for (uint64 k = 0; k < run; ++k, ++i) {
      const bool has = hasValue(f[k]);
      all = all && has;
      out[i] = has ? uchar(f[k] & MS_VAL) : 0xFF;
    }
  }
  return all;
}

void put_byte(ea_t ea, uint32 x) {
  if (flags_t *f = flag_slot(ea)) *f = (*f & ~MS_VAL) | FF_IVL | (x & MS_VAL);
}

void put_long(ea_t ea, uint32 x) {
  for (int i = 0; i < 4; ++i) put_byte(ea + ea_t(i), (x >> (8 * i)) & 0xFF);
}

void put_many_bytes(ea_t ea, const void *buf, size_t size) {
  const uchar *in = static_cast<const uchar *>(buf);
  for (size_t i = 0; i < size; ++i) put_byte(ea + ea_t(i), in[i]);
}
