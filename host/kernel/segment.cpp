// Segments and segment registers.
#include <algorithm>
#include <cstring>

#include "kernel/database.hpp"

// The segment is [start, end). `bytes` may cover just its beginning; the addresses after nbytes
// keep flags of 0, without FF_IVL, which marks a byte that has a value.
bool add_segm(ea_t start, ea_t end, const char *name, const char *sclass, uchar perm,
              const void *bytes, size_t nbytes) {
  if (end <= start || nbytes > end - start || (nbytes != 0 && bytes == nullptr)) return false;
  auto &segs = db().segments;
  // Ranges that touch do not overlap: 0x1000-0x2000 and 0x2000-0x3000 can both be added.
  for (const auto &s : segs)
    if (start < s->seg.endEA && s->seg.startEA < end) return false;
  auto rec = std::make_unique<segment_rec>();
  rec->seg.startEA = start;
  rec->seg.endEA = end;
  rec->seg.name = name != nullptr ? name : "";
  rec->seg.sclass = sclass != nullptr ? sclass : "";
  rec->seg.perm = perm;
  rec->flags.assign(end - start, 0);
  const uchar *src = static_cast<const uchar *>(bytes);
  for (size_t i = 0; i < nbytes; ++i) rec->flags[i] = FF_IVL | src[i];
  // Inserting at the lower bound keeps the segments in address order, which the numbers getnseg
  // takes follow.
  auto pos = std::lower_bound(
      segs.begin(), segs.end(), start,
      [](const std::unique_ptr<segment_rec> &s, ea_t a) { return s->seg.startEA < a; });
  segs.insert(pos, std::move(rec));
  // BADADDR stands for a limit not set yet.
  if (inf.minEA == BADADDR || start < inf.minEA) inf.minEA = start;
  if (inf.maxEA == BADADDR || end > inf.maxEA) inf.maxEA = end;
  return true;
}

segment_t *getseg(ea_t ea) {
  segment_rec *s = find_segment_rec(ea);
  return s == nullptr ? nullptr : &s->seg;
}

int get_segm_qty() { return int(db().segments.size()); }

segment_t *getnseg(int n) {
  auto &segs = db().segments;
  return n < 0 || size_t(n) >= segs.size() ? nullptr : &segs[size_t(n)]->seg;
}

// Names may repeat; the segment lowest in memory wins.
segment_t *get_segm_by_name(const char *name) {
  if (name == nullptr) return nullptr;
  for (auto &s : db().segments)
    if (s->seg.name == name) return &s->seg;
  return nullptr;
}

// A value holds from the address it was set at up to the next one: set at 0x1000 and 0x1080,
// address 0x1050 reads the first.
sel_t getSR(ea_t ea, int rg) {
  auto &sregs = db().sregs;
  auto reg = sregs.find(rg);
  segment_t *seg = getseg(ea);
  if (reg == sregs.end() || seg == nullptr) return BADSEL;
  auto it = reg->second.upper_bound(ea);
  if (it == reg->second.begin()) return BADSEL;
  --it;
  // A value set before this segment's start does not carry over into it.
  return it->first >= seg->startEA ? it->second : BADSEL;
}

bool set_sreg_at(ea_t ea, int rg, sel_t value) {
  if (getseg(ea) == nullptr) return false;
  db().sregs[rg][ea] = value;
  return true;
}
