// Variable-length encodings of 16- and 32-bit values. The first byte's leading one bits
// say how many bytes follow:
//   0xxxxxxx                      7 bits in 1 byte
//   10xxxxxx +1                   14 bits in 2 bytes
//   110xxxxx +2                   21 bits in 3 bytes
//   1110xxxx +3                   28 bits in 4 bytes
//   11110000 +4                   32 bits in 5 bytes
// A 16-bit value uses the first two forms or 0xFF followed by its two bytes.
#include "netnode.hpp"

namespace {

// Writes `count` bytes of x (big-endian, lowest `count` bytes) after `lead`; nothing when
// they do not fit.
uchar *put(uchar *ptr, uchar *end, uchar lead, uint32 x, int count) {
  if (ptr == nullptr || end == nullptr || ptr > end || end - ptr < count + 1) return end;
  *ptr++ = lead;
  for (int i = count - 1; i >= 0; --i) *ptr++ = uchar(x >> (8 * i));
  return ptr;
}

bool take(const uchar **pptr, const uchar *end, int count, uint32 *value) {
  if (end - *pptr < count) {
    *pptr = end;
    return false;
  }
  for (int i = 0; i < count; ++i) *value = (*value << 8) | *(*pptr)++;
  return true;
}

}  // namespace

uchar *pack_dd(uchar *ptr, uchar *end, uint32 x) {
  if (x < 0x80) return put(ptr, end, uchar(x), 0, 0);
  if (x < 0x4000) return put(ptr, end, uchar(0x80 | (x >> 8)), x, 1);
  if (x < 0x200000) return put(ptr, end, uchar(0xC0 | (x >> 16)), x, 2);
  if (x < 0x10000000) return put(ptr, end, uchar(0xE0 | (x >> 24)), x, 3);
  return put(ptr, end, 0xF0, x, 4);
}

uchar *pack_dw(uchar *ptr, uchar *end, ushort x) {
  if (x < 0x80) return put(ptr, end, uchar(x), 0, 0);
  if (x < 0x4000) return put(ptr, end, uchar(0x80 | (x >> 8)), x, 1);
  return put(ptr, end, 0xFF, x, 2);
}

uint32 unpack_dd(const uchar **pptr, const uchar *end) {
  if (pptr == nullptr || *pptr == nullptr || *pptr >= end) {
    if (pptr != nullptr) *pptr = end;
    return 0;
  }
  uchar lead = *(*pptr)++;
  uint32 value = 0;
  int follow = 0;
  if (lead < 0x80) return lead;
  if (lead < 0xC0) {
    value = lead & 0x3F;
    follow = 1;
  } else if (lead < 0xE0) {
    value = lead & 0x1F;
    follow = 2;
  } else if (lead < 0xF0) {
    value = lead & 0x0F;
    follow = 3;
  } else {
    value = 0;
    follow = 4;
  }
  return take(pptr, end, follow, &value) ? value : 0;
}

ushort unpack_dw(const uchar **pptr, const uchar *end) {
  if (pptr == nullptr || *pptr == nullptr || *pptr >= end) {
    if (pptr != nullptr) *pptr = end;
    return 0;
  }
  uchar lead = *(*pptr)++;
  uint32 value = 0;
  if (lead < 0x80) return lead;
  if (lead == 0xFF) return take(pptr, end, 2, &value) ? ushort(value) : 0;
  if (lead < 0xC0) {
    value = lead & 0x3F;
    return take(pptr, end, 1, &value) ? ushort(value) : 0;
  }
  *pptr = end;  // no 16-bit value starts like this
  return 0;
}
