/*
 * Resolves an offset by taking the member that covers it and, when that member begins earlier,
 * descending into the structure it embeds. Two helpers hide how union members store their extent,
 * so the walks and the layout comparison agree on starts and sizes.
 */
#include "analysis/struc_offsets.hpp"

#include "core/helpers.hpp"

ea_t member_start(const member_t *m) { return m->unimem() ? 0 : m->soff; }

asize_t member_size(const member_t *m) { return m->unimem() ? m->eoff : m->eoff - m->soff; }

bool struc_member_at(const struc_t *sptr, uval_t offset, member_t **out) {
  // Each level descends into a strictly smaller embedded structure, so the walk ends.
  while (sptr != nullptr && get_struc_size(sptr) >= offset) {
    member_t *m = get_member(sptr, offset);
    if (m == nullptr) return false;
    if (offset == member_start(m)) {
      if (out != nullptr) *out = m;
      return true;
    }
    const struc_t *inner = get_sptr(m);
    if (inner == nullptr || inner == sptr) return false;
    // The offset becomes relative to the inner structure: 0x14 inside a member starting at 0x10 is
    // looked up as 4.
    offset -= member_start(m);
    sptr = inner;
    out = nullptr;
  }
  return false;
}

void struc_member_path_at(const struc_t *sptr, uval_t offset, char *buf, size_t bufsize) {
  while (sptr != nullptr && bufsize > 0) {
    member_t *m = get_member(sptr, offset);
    if (m == nullptr) return;
    if (offset == member_start(m)) {
      if (get_member_fullname(m->id, buf, bufsize) < 0) buf[0] = '\0';
      return;
    }
    const struc_t *inner = get_sptr(m);
    if (inner == nullptr || inner == sptr) return;
    const ssize_t written = get_struc_name(sptr->id, buf, bufsize);
    // Stops unless the dot and its terminator fit with room left for more text: with 8 bytes, a
    // 5-character name passes and a 6-character one does not.
    if (written < 0 || size_t(written) + 2 >= bufsize) return;
    buf[written] = '.';
    buf[written + 1] = '\0';
    buf += written + 1;
    bufsize -= size_t(written) + 1;
    offset -= member_start(m);
    sptr = inner;
  }
}

bool struc_fits_at(const struc_t *outer, uval_t base, const struc_t *candidate) {
  for (ea_t a = 0; a != BADADDR; a = get_struc_next_offset(candidate, a)) {
    const member_t *q = get_member(candidate, a);
    if (q == nullptr) return true;
    const member_t *r = get_member(outer, base + a);
    if (r == nullptr) return false;
    // With base 8, a candidate member at 4 needs an outer member starting exactly at 12, not one
    // merely covering it.
    if (member_start(r) != base + a || member_size(r) != member_size(q)) return false;
  }
  return true;
}

struc_t *ordinary_struc_at(uval_t idx) {
  struc_t *sptr = get_struc(get_struc_by_idx(idx));
  if (sptr == nullptr) {
    print("!struc\n");
    return nullptr;
  }
  if (sptr->is_union()) {
    print("union!\n");
    return nullptr;
  }
  return sptr;
}
