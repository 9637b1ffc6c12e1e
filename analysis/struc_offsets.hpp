// Where members start in a structure, looking into embedded structures: the queries shape
// recognition, structure matching and the offset lookup share.
#pragma once
#include "core/sdk.hpp"

// A union member starts at 0 and spans its whole size; any other member spans soff..eoff.
ea_t member_start(const member_t *m);
asize_t member_size(const member_t *m);

// True when a member of `sptr` starts exactly at `offset`, directly or inside an embedded
// structure; *out (when given) gets the member when it is one of sptr's own.
bool struc_member_at(const struc_t *sptr, uval_t offset, member_t **out = nullptr);

// The dotted name of the member starting at `offset` ("Outer.Inner.f") into buf; buf stays
// as far as written when no member starts there.
void struc_member_path_at(const struc_t *sptr, uval_t offset, char *buf, size_t bufsize);

// True when the members of `candidate` lie in `outer` from `base` on, at the same relative
// starts and with the same sizes (names and types are not compared).
bool struc_fits_at(const struc_t *outer, uval_t base, const struc_t *candidate);

// The ids of the structures `accept` takes, in index order, unions left out: the candidates of
// every lookup by layout.
template <class accept_t>
qvector<tid_t> collect_structures(accept_t accept) {
  qvector<tid_t> ids;
  for (uval_t idx = get_first_struc_idx(); idx != BADADDR; idx = get_next_struc_idx(idx)) {
    const struc_t *sptr = get_struc(get_struc_by_idx(idx));
    if (sptr == nullptr || sptr->is_union()) continue;
    if (accept(sptr)) ids.push_back(sptr->id);
  }
  return ids;
}

// The structure at index `idx` when it is no union, for the commands that edit or compare a
// structure's layout; prints "!struc" or "union!" and gives nullptr otherwise.
struc_t *ordinary_struc_at(uval_t idx);
