// Items: code and data heads with their tails, data definitions, offsets and strings.
#include <algorithm>
#include <cstring>

#include "kernel/database.hpp"
#include "kernel/natural_size.hpp"
#include "name.hpp"
#include "xref.hpp"

namespace {

// Bits that belong to the byte and survive a change of its item.
constexpr flags_t KEEP_BITS = MS_VAL | FF_IVL | MS_COMM;

// With bits of 0 the byte becomes unknown but keeps its value and its comment bits.
void set_item_bits(flags_t *f, flags_t bits) { *f = (*f & KEEP_BITS) | bits; }

// True when every byte of [ea, ea+size) lies in one segment.
bool range_in_one_segment(ea_t ea, asize_t size) {
  segment_rec *s = find_segment_rec(ea);
  // Comparing with the room left avoids overflow in ea + size: at 0x1FFE in a segment ending at
  // 0x2000, a size of 4 exceeds the 2 bytes left and fails.
  return s != nullptr && size != 0 && size <= s->seg.endEA - ea;
}

// Tail bytes don't say what kind of item they belong to, so the head of each byte's item is
// tested. For a 5-byte instruction at 0x1000, a range starting at 0x1003 therefore counts as code.
bool range_has_code(ea_t ea, asize_t size) {
  for (asize_t i = 0; i < size; ++i)
    if (isCode(get_flags_ex(get_item_head(ea + i), 0))) return true;
  return false;
}

// Turns [ea, ea+size) into one item whose head carries `head_bits`; the range lies in one
// segment. Bytes no item covers yet (the common case of a loader's first pass) have nothing
// to undefine.
void make_item(segment_rec *s, ea_t ea, asize_t size, flags_t head_bits) {
  flags_t *first = &s->flags[ea - s->seg.startEA];
  bool covered = std::any_of(first, first + size, [](flags_t f) { return isHead(f) || isTail(f); });
  // Old items are undefined whole, even where they reach past the range. If a 2-byte item replaced
  // a 4-byte one at 0x100 without this, the tails at 0x102 and 0x103 would stay and join the new
  // item.
  if (covered) do_unknown_range(ea, size, DOUNK_SIMPLE);
  set_item_bits(first, head_bits);
  for (asize_t i = 1; i < size; ++i) set_item_bits(first + i, FF_TAIL);
  // The references and the name of the address stay what they were.
  relabel(first);
}

// The segment is not checked for null here, so callers first make sure the range lies in one.
void make_item(ea_t ea, asize_t size, flags_t head_bits) {
  make_item(find_segment_rec(ea), ea, size, head_bits);
}

}  // namespace

ea_t get_item_head(ea_t ea) {
  segment_rec *s = find_segment_rec(ea);
  if (s == nullptr) return ea;
  while (ea > s->seg.startEA && isTail(s->flags[ea - s->seg.startEA])) --ea;
  return ea;
}

ea_t get_item_end(ea_t ea) {
  segment_rec *s = find_segment_rec(ea);
  // An address outside the segments counts as an item of one byte, which matches get_item_head
  // returning it unchanged.
  if (s == nullptr) return ea + 1;
  ea = get_item_head(ea) + 1;
  while (ea < s->seg.endEA && isTail(s->flags[ea - s->seg.startEA])) ++ea;
  return ea;
}

asize_t get_item_size(ea_t ea) { return get_item_end(ea) - get_item_head(ea); }

ea_t next_not_tail(ea_t ea) {
  for (const auto &s : db().segments) {
    // BADADDR asks for a search from the very first segment; otherwise the search starts after ea,
    // and segments that end by then are skipped.
    if (s->seg.endEA <= ea + 1 && ea != BADADDR) continue;
    ea_t a = ea == BADADDR || ea + 1 < s->seg.startEA ? s->seg.startEA : ea + 1;
    for (; a < s->seg.endEA; ++a)
      if (!isTail(s->flags[a - s->seg.startEA])) return a;
  }
  return BADADDR;
}

ea_t next_head(ea_t ea, ea_t maxea) {
  for (const auto &s : db().segments) {
    // Segments are taken in ascending order, so none after this one can start below maxea.
    if (s->seg.startEA >= maxea) break;
    if (s->seg.endEA <= ea + 1 && ea != BADADDR) continue;
    ea_t a = ea == BADADDR || ea + 1 < s->seg.startEA ? s->seg.startEA : ea + 1;
    for (; a < s->seg.endEA && a < maxea; ++a)
      if (isHead(s->flags[a - s->seg.startEA])) return a;
  }
  return BADADDR;
}

ea_t prev_head(ea_t ea, ea_t minea) {
  auto &segs = db().segments;
  for (auto it = segs.rbegin(); it != segs.rend(); ++it) {
    const segment_rec &s = **it;
    if (s.seg.startEA >= ea) continue;
    if (s.seg.endEA <= minea) break;
    // ea may lie past the segment, in a gap or at BADADDR; the walk then starts from the segment's
    // end. ea itself is excluded while minea is included: with heads at 0x100 and 0x104, going
    // back from 0x104 gives 0x100.
    ea_t a = ea > s.seg.endEA ? s.seg.endEA : ea;
    while (a > s.seg.startEA && a > minea) {
      --a;
      if (isHead(s.flags[a - s.seg.startEA])) return a;
    }
  }
  return BADADDR;
}

// One segment lookup serves the checks and the marking: a loader creates an item for every
// instruction it decodes.
bool create_insn_item(ea_t ea, asize_t length) {
  segment_rec *s = find_segment_rec(ea);
  if (s == nullptr || length == 0 || length > s->seg.endEA - ea) return false;
  // Read before make_item rewrites the flags, so that redefining the instruction at a function's
  // start doesn't lose the function mark.
  bool func_start = isFunc(s->flags[ea - s->seg.startEA]);
  make_item(s, ea, length, FF_CODE | (func_start ? FF_FUNC : 0));
  return true;
}

bool do_data_ex(ea_t ea, flags_t dataflag, asize_t size, tid_t tid) {
  if (isStruct(FF_DATA | (dataflag & DT_TYPE)) && get_struc(tid) == nullptr) return false;
  if (size == 0) size = natural_data_size(dataflag, tid);
  // Existing code is not overwritten: it has to be undefined first. A natural size of 0 is
  // rejected here as well.
  if (!range_in_one_segment(ea, size) || range_has_code(ea, size)) return false;
  make_item(ea, size, FF_DATA | (dataflag & (DT_TYPE | MS_0TYPE | MS_1TYPE)));
  if ((dataflag & DT_TYPE) == FF_STRU) {
    opinfo_t oi;
    oi.tid = tid;
    // Stored after make_item, since undefining an old item at ea erases its entry in item_opinfo.
    db().item_opinfo[ea] = oi;
  }
  if ((dataflag & MS_0TYPE) == FF_0OFF && size == 4 && isEnabled(get_long(ea)))
    add_dref(ea, get_long(ea), dr_O);
  return true;
}

bool doByte(ea_t ea, asize_t length) { return do_data_ex(ea, byteflag(), length, BADADDR); }
bool doDwrd(ea_t ea, asize_t length) { return do_data_ex(ea, dwrdflag(), length, BADADDR); }
bool doStruct(ea_t ea, asize_t length, tid_t tid) {
  return do_data_ex(ea, struflag(), length, tid);
}

// An offset operand refers to what the value at the item points to; the reference is what
// makes the target carry a (dummy) name.
bool op_offset(ea_t ea, int n, uint32 reftype) {
  flags_t *f = flag_slot(ea);
  if (f == nullptr || !isHead(*f) || n < -1 || n > 1) return false;
  // An n of -1 selects both operands, so it passes this test and the next.
  if (n == 0 || n == -1) *f = (*f & ~MS_0TYPE) | FF_0OFF;
  if (n == 1 || n == -1) *f = (*f & ~MS_1TYPE) | FF_1OFF;
  if (isData(*f) && get_item_size(ea) == 4 && isEnabled(get_long(ea)))
    add_dref(ea, get_long(ea), dr_O);
  return true;
}

bool do_unknown(ea_t ea, int flags) {
  flags_t *f = flag_slot(ea);
  if (f == nullptr) return false;
  // Both bounds are found by walking the tail flags, so they must be known before the loop clears
  // those flags.
  ea_t head = get_item_head(ea);
  ea_t end = get_item_end(ea);
  for (ea_t a = head; a < end; ++a) {
    flags_t *slot = flag_slot(a);
    bool func_start = isFunc(*slot);
    set_item_bits(slot, 0);
    if (func_start)  // a function keeps its start; it stays an (unknown-length) code head
      set_item_bits(slot, FF_CODE | FF_FUNC);
    if ((flags & DOUNK_DELNAMES) != 0) del_global_name(a);
  }
  db().item_opinfo.erase(head);
  return true;
}

bool do_unknown_range(ea_t ea, asize_t size, int flags) {
  if (size == 0 || find_segment_rec(ea) == nullptr) return false;
  // An item that straddles either edge is undefined whole: a range of 2 bytes at 0x102 clears all
  // of an 8-byte item at 0x100. Once cleared, its bytes are stepped over one at a time.
  for (ea_t a = ea; a - ea < size; a = get_item_end(a)) {
    if (!isEnabled(a)) break;
    flags_t cur = get_flags_ex(a, 0);
    if (isHead(cur) || isTail(cur))
      do_unknown(a, flags);
    else if ((flags & DOUNK_DELNAMES) != 0)
      del_global_name(a);
  }
  return true;
}

// Strings.

size_t get_max_ascii_length(ea_t ea, int32 strtype, int options) {
  segment_rec *s = find_segment_rec(ea);
  if (s == nullptr) return 0;
  ea_t limit = s->seg.endEA;
  if ((options & ALOPT_IGNHEADS) == 0) {
    // next_head looks after ea, so an item starting at ea itself doesn't limit the string.
    ea_t next = next_head(ea, limit);
    if (next != BADADDR) limit = next;
  }
  if (strtype == ASCSTR_PASCAL) {
    // The length byte counts too: a stored 5 gives 6.
    size_t len = size_t(get_byte(ea)) + 1;
    if (!hasValue(get_flags_ex(ea, GFE_VALUE)) || len > limit - ea) return 0;
    return len;
  }
  for (ea_t a = ea; a < limit; ++a) {
    flags_t f = get_flags_ex(a, GFE_VALUE);
    if (!hasValue(f)) return 0;
    // The terminator is part of the length: "abc" and its zero give 4. Meeting a byte without a
    // value, or no zero before the limit, gives 0.
    if ((f & MS_VAL) == 0) return a - ea + 1;
  }
  return 0;
}

bool make_ascii_string(ea_t start, size_t len, int32 strtype) {
  if (strtype != ASCSTR_C && strtype != ASCSTR_PASCAL) return false;
  // Data heads in the way are ignored because make_item undefines them; code in the range still
  // makes the call fail below.
  if (len == 0) len = get_max_ascii_length(start, strtype, ALOPT_IGNHEADS);
  if (len == 0 || len > 0xFFFFFFFFu || !range_in_one_segment(start, asize_t(len)) ||
      range_has_code(start, asize_t(len)))
    return false;
  make_item(start, asize_t(len), asciflag());
  opinfo_t oi;
  oi.strtype = strtype;
  db().item_opinfo[start] = oi;
  return true;
}

bool get_ascii_contents2(ea_t ea, size_t len, int32 type, char *buf, size_t bufsize,
                         size_t *usedsize, int flags) {
  if (usedsize != nullptr) *usedsize = 0;
  if (buf == nullptr || bufsize == 0 || (type != ASCSTR_C && type != ASCSTR_PASCAL)) return false;
  buf[0] = '\0';
  ea_t first = ea;
  size_t count = len;
  if (type == ASCSTR_PASCAL) {
    if (len == 0 || !hasValue(get_flags_ex(ea, GFE_VALUE))) return false;
    first = ea + 1;
    // len includes the length byte, and the count comes from len, not from the value stored in
    // that byte.
    count = len - 1;
  }
  size_t used = 0;
  // One byte of the buffer is kept for the terminator, so a bufsize of 4 yields at most 3
  // characters; cutting the string short is not a failure.
  for (size_t i = 0; i < count && used + 1 < bufsize; ++i) {
    flags_t f = get_flags_ex(first + ea_t(i), GFE_VALUE);
    if (!hasValue(f)) return false;
    char c = char(f & MS_VAL);
    // A Pascal string may contain zeros, so its caller needs usedsize to know the real length.
    if (c == '\0' && type == ASCSTR_C) break;
    buf[used++] = c;
  }
  buf[used] = '\0';
  if (usedsize != nullptr) *usedsize = used;
  return true;
}
