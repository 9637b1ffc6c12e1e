// Functions in address order, their comments, thunks and frames.
#include <algorithm>
#include <cstring>

#include "kernel/database.hpp"
#include "name.hpp"
#include "xref.hpp"

namespace {

// Creates, deletes and looks up functions and their tails on top of the tables in db(). add_func
// and append_func_tail refuse ranges that overlap an existing function or tail, which lets
// get_fchunk test one candidate per table. get_func maps a tail to its owner, so naming, numbering
// and deleting work from an address inside a tail too. The comment and thunk calls go through
// rec_of, which finds the full record by the start address of the caller's func_t.
func_rec *rec_of(const func_t *pfn) {
  return pfn == nullptr ? nullptr : db().funcs.starting_at(pfn->startEA);
}

void mark_function_start(ea_t ea, bool on) {
  flags_t *f = flag_slot(ea);
  if (f == nullptr) return;
  // FF_FUNC is set on code bytes, so a start that isn't code yet becomes a one-byte instruction
  // first.
  if (on && !isCode(*f)) create_insn_item(ea, 1);
  if (isCode(*f)) *f = on ? (*f | FF_FUNC) : (*f & ~FF_FUNC);
  refresh_label(ea);
}

// [start, end) overlaps a function.
bool funcs_overlap(ea_t start, ea_t end) {
  const func_table &funcs = db().funcs;
  func_rec *below = funcs.at_or_below(start);
  if (below != nullptr && below->endEA > start) return true;
  func_rec *next = funcs.above(start);
  return next != nullptr && next->startEA < end;
}

}  // namespace

bool add_func(ea_t start, ea_t end, uint32 flags) {
  if (!isEnabled(start)) return false;
  // Without an end the function covers the item at start: a 5-byte instruction at 0x1000 gives the
  // end 0x1005.
  if (end == BADADDR) end = get_item_end(start);
  if (end <= start) return false;
  if (funcs_overlap(start, end) || db().func_tails.overlaps(start, end)) return false;
  auto rec = std::make_unique<func_rec>();
  rec->startEA = start;
  rec->endEA = end;
  rec->flags = flags;
  db().funcs.insert(std::move(rec));
  mark_function_start(start, true);
  return true;
}

bool del_func(ea_t ea) {
  func_t *pfn = get_func(ea);
  if (pfn == nullptr) return false;
  // Copied because erasing the function frees the record pfn points to, and the flag is cleared
  // after that.
  ea_t start = pfn->startEA;
  db().func_tails.erase_tails_of(start);
  db().funcs.erase(start);
  mark_function_start(start, false);
  return true;
}

func_t *get_fchunk(ea_t ea) {
  func_rec *f = db().funcs.at_or_below(ea);
  if (f != nullptr && f->contains(ea)) return f;
  return db().func_tails.containing(ea);
}

func_t *get_func(ea_t ea) {
  func_t *chunk = get_fchunk(ea);
  if (chunk == nullptr || !(chunk->flags & FUNC_TAIL)) return chunk;
  // The owner is stored as a start address, so this lookup hits the function exactly.
  return db().funcs.at_or_below(chunk->owner);
}

bool append_func_tail(func_t *pfn, ea_t ea1, ea_t ea2) {
  if (rec_of(pfn) == nullptr || ea2 <= ea1 || !isEnabled(ea1) || !isEnabled(ea2 - 1)) return false;
  // The end is exclusive, so ea2 - 1 is the last byte; both ends must lie in the same segment.
  if (getseg(ea1) != getseg(ea2 - 1) || db().func_tails.overlaps(ea1, ea2)) return false;
  if (funcs_overlap(ea1, ea2)) return false;
  func_t tail;
  tail.startEA = ea1;
  tail.endEA = ea2;
  tail.flags = FUNC_TAIL;
  tail.owner = pfn->startEA;
  db().func_tails.insert(tail);
  return true;
}

bool remove_func_tail(func_t *pfn, ea_t tail_ea) {
  func_t *tail = db().func_tails.containing(tail_ea);
  if (pfn == nullptr || tail == nullptr || tail->owner != pfn->startEA) return false;
  db().func_tails.erase(tail->startEA);
  return true;
}

bool func_tail_iterator_t::first() {
  current_ = func_t();
  return next();
}

bool func_tail_iterator_t::next() {
  const func_t *tail = db().func_tails.next_of(owner_, current_.startEA);
  if (tail == nullptr) return false;
  // A copy, so the iterator holds no pointer into the table and can go on by address after the
  // current tail is removed.
  current_ = *tail;
  return true;
}

size_t get_func_qty() { return db().funcs.size(); }

func_t *getn_func(size_t n) {
  const func_table &funcs = db().funcs;
  return n < funcs.size() ? funcs.nth(n) : nullptr;
}

int get_func_num(ea_t ea) {
  // An address in a tail gives the number of the owning function; one outside any function gives
  // -1.
  func_rec *f = rec_of(get_func(ea));
  return f == nullptr ? -1 : int(db().funcs.position_of(f));
}

func_t *get_next_func(ea_t ea) { return db().funcs.above(ea); }

char *get_func_name(ea_t ea, char *buf, size_t bufsize) {
  func_t *f = get_func(ea);
  if (f == nullptr) return nullptr;
  return get_name(BADADDR, f->startEA, buf, bufsize);
}

char *get_func_cmt(func_t *pfn, bool repeatable) {
  func_rec *f = rec_of(pfn);
  if (f == nullptr) return nullptr;
  const qstring &cmt = repeatable ? f->rpt_cmt : f->cmt;
  // An empty comment reads as none. Otherwise the caller gets its own copy and has to free it.
  return cmt.empty() ? nullptr : qstrdup(cmt.c_str());
}

bool set_func_cmt(func_t *pfn, const char *cmt, bool repeatable) {
  func_rec *f = rec_of(pfn);
  if (f == nullptr) return false;
  (repeatable ? f->rpt_cmt : f->cmt) = cmt != nullptr ? cmt : "";
  return true;
}

namespace {

// The function pointer an indirect thunk jumps through ("jmp [ptr]") is what its jump reads:
// the first data read of one of its instructions outside the thunk itself. A direct jump
// reads nothing.
ea_t thunk_function_pointer(const func_rec *f) {
  for (ea_t ea = f->startEA; ea < f->endEA && ea != BADADDR; ea = next_head(ea, f->endEA))
    for (const xref_info_t &x : get_xrefs_from(ea))
      if (!x.iscode && x.type == dr_R && (x.to < f->startEA || x.to >= f->endEA)) return x.to;
  return BADADDR;
}

}  // namespace

ea_t calc_thunk_func_target(func_t *pfn, ea_t *fptr) {
  func_rec *f = rec_of(pfn);
  bool thunk = f != nullptr && (f->flags & FUNC_THUNK) != 0;
  // Written for a function that is no thunk as well, so the caller never reads an old value.
  if (fptr != nullptr) *fptr = thunk ? thunk_function_pointer(f) : BADADDR;
  return thunk ? f->thunk_target : BADADDR;
}

bool set_thunk_target(func_t *pfn, ea_t target) {
  func_rec *f = rec_of(pfn);
  if (f == nullptr) return false;
  f->thunk_target = target;
  // The flag follows the target: BADADDR turns the thunk back into a plain function.
  if (target == BADADDR)
    f->flags &= ~FUNC_THUNK;
  else
    f->flags |= FUNC_THUNK;
  return true;
}
