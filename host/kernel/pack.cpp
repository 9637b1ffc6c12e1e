// Variable-length encodings of 16- and 32-bit values, as IDA packs them into netnode values
// and type strings. Bytes are written most significant first; the lead byte's top bits say
// how many bytes the value takes:
//   0xxxxxxx                      up to 0x7F in 1 byte
//   10xxxxxx +1                   up to 0x3FFF in 2 bytes
//   110xxxxx +3                   up to 0x1FFFFFFF in 4 bytes
//   11111111 +4                   any other 32-bit value: 0xFF and its 4 bytes
// A 16-bit value uses the first two forms or 0xFF followed by its 2 bytes.
#include "netnode.hpp"

namespace {

// Writes the lowest `count` bytes of x after `lead`; nothing when they do not fit.
uchar *put(uchar *ptr, uchar *end, uchar lead, uint32 x, int count) {
  if (ptr == nullptr || end == nullptr || ptr > end || end - ptr < count + 1) return end;
  *ptr++ = lead;
  for (int i = count - 1; i >= 0; --i) *ptr++ = uchar(x >> (8 * i));
  return ptr;
}

// Appends `count` more bytes to *value; a value cut short by `end` reads as nothing.
bool take(const uchar **pptr, const uchar *end, int count, uint32 *value) {
  if (end - *pptr < count) {
    *pptr = end;
    return false;
  }
  for (int i = 0; i < count; ++i) *value = (*value << 8) | *(*pptr)++;
  return true;
}

bool at_end(const uchar **pptr, const uchar *end) {
  if (pptr != nullptr && *pptr != nullptr && *pptr < end) return false;
  if (pptr != nullptr) *pptr = end;
  return true;
}

}  // namespace

uchar *pack_dd(uchar *ptr, uchar *end, uint32 x) {
  if (x <= 0x7F) return put(ptr, end, uchar(x), 0, 0);
  if (x <= 0x3FFF) return put(ptr, end, uchar(0x80 | (x >> 8)), x, 1);
  if (x <= 0x1FFFFFFF) return put(ptr, end, uchar(0xC0 | (x >> 24)), x, 3);
  return put(ptr, end, 0xFF, x, 4);
}

uchar *pack_dw(uchar *ptr, uchar *end, ushort x) {
  if (x <= 0x7F) return put(ptr, end, uchar(x), 0, 0);
  if (x <= 0x3FFF) return put(ptr, end, uchar(0x80 | (x >> 8)), x, 1);
  return put(ptr, end, 0xFF, x, 2);
}

uint32 unpack_dd(const uchar **pptr, const uchar *end) {
  if (at_end(pptr, end)) return 0;
  uchar lead = *(*pptr)++;
  uint32 value = 0;
  if (lead < 0x80) return lead;
  if (lead < 0xC0) {
    value = lead & 0x3F;
    return take(pptr, end, 1, &value) ? value : 0;
  }
  if (lead < 0xE0) {
    value = lead & 0x1F;
    return take(pptr, end, 3, &value) ? value : 0;
  }
  if (lead == 0xFF) return take(pptr, end, 4, &value) ? value : 0;
  *pptr = end;  // no packed value starts like this
  return 0;
}

ushort unpack_dw(const uchar **pptr, const uchar *end) {
  if (at_end(pptr, end)) return 0;
  uchar lead = *(*pptr)++;
  uint32 value = 0;
  if (lead < 0x80) return lead;
  if (lead < 0xC0) {
    value = lead & 0x3F;
    return take(pptr, end, 1, &value) ? ushort(value) : 0;
  }
  if (lead == 0xFF) return take(pptr, end, 2, &value) ? ushort(value) : 0;
  *pptr = end;  // no packed value starts like this
  return 0;
}
