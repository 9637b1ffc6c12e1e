// Functions in address order, their comments, thunks and frames.
#include <algorithm>
#include <cstring>

#include "kernel/database.hpp"
#include "name.hpp"
#include "xref.hpp"

namespace {

typedef std::vector<std::unique_ptr<func_rec>> func_list;

// First function whose start is above ea.
func_list::iterator upper(ea_t ea) {
  auto &funcs = db().funcs;
  return std::upper_bound(
      funcs.begin(), funcs.end(), ea,
      [](ea_t a, const std::unique_ptr<func_rec> &f) { return a < f->startEA; });
}

func_rec *rec_of(const func_t *pfn) {
  if (pfn == nullptr) return nullptr;
  auto it = upper(pfn->startEA);
  if (it == db().funcs.begin()) return nullptr;
  func_rec *f = (--it)->get();
  return f->startEA == pfn->startEA ? f : nullptr;
}

void mark_function_start(ea_t ea, bool on) {
  flags_t *f = flag_slot(ea);
  if (f == nullptr) return;
  if (on && !isCode(*f)) create_insn_item(ea, 1);
  if (isCode(*f)) *f = on ? (*f | FF_FUNC) : (*f & ~FF_FUNC);
  refresh_label(ea);
}

// First tail whose start is above ea.
std::vector<func_t>::iterator upper_tail(ea_t ea) {
  auto &tails = db().func_tails;
  return std::upper_bound(tails.begin(), tails.end(), ea,
                          [](ea_t a, const func_t &t) { return a < t.startEA; });
}

func_t *tail_at(ea_t ea) {
  auto it = upper_tail(ea);
  if (it == db().func_tails.begin()) return nullptr;
  --it;
  return it->contains(ea) ? &*it : nullptr;
}

// [start, end) overlaps a tail.
bool tails_overlap(ea_t start, ea_t end) {
  auto pos = upper_tail(start);
  auto &tails = db().func_tails;
  if (pos != tails.begin() && (pos - 1)->endEA > start) return true;
  return pos != tails.end() && pos->startEA < end;
}

void remove_tails_of(ea_t owner) {
  auto &tails = db().func_tails;
  tails.erase(std::remove_if(tails.begin(), tails.end(),
                             [owner](const func_t &t) { return t.owner == owner; }),
              tails.end());
}

}  // namespace

bool add_func(ea_t start, ea_t end, uint32 flags) {
  if (!isEnabled(start)) return false;
  if (end == BADADDR) end = get_item_end(start);
  if (end <= start) return false;
  auto pos = upper(start);
  auto &funcs = db().funcs;
  if (pos != funcs.begin() && (*(pos - 1))->endEA > start) return false;
  if (pos != funcs.end() && (*pos)->startEA < end) return false;
  if (tails_overlap(start, end)) return false;
  auto rec = std::make_unique<func_rec>();
  rec->startEA = start;
  rec->endEA = end;
  rec->flags = flags;
  funcs.insert(pos, std::move(rec));
  mark_function_start(start, true);
  return true;
}

bool del_func(ea_t ea) {
  func_t *pfn = get_func(ea);
  if (pfn == nullptr) return false;
  ea_t start = pfn->startEA;
  auto &funcs = db().funcs;
  remove_tails_of(start);
  funcs.erase(upper(start) - 1);
  mark_function_start(start, false);
  return true;
}

func_t *get_fchunk(ea_t ea) {
  auto it = upper(ea);
  if (it != db().funcs.begin()) {
    func_rec *f = (it - 1)->get();
    if (f->contains(ea)) return f;
  }
  return tail_at(ea);
}

func_t *get_func(ea_t ea) {
  func_t *chunk = get_fchunk(ea);
  if (chunk == nullptr || !(chunk->flags & FUNC_TAIL)) return chunk;
  auto it = upper(chunk->owner);
  return it == db().funcs.begin() ? nullptr : (it - 1)->get();
}

bool append_func_tail(func_t *pfn, ea_t ea1, ea_t ea2) {
  if (rec_of(pfn) == nullptr || ea2 <= ea1 || !isEnabled(ea1) || !isEnabled(ea2 - 1)) return false;
  if (getseg(ea1) != getseg(ea2 - 1) || tails_overlap(ea1, ea2)) return false;
  auto pos = upper(ea1);
  auto &funcs = db().funcs;
  if (pos != funcs.begin() && (*(pos - 1))->endEA > ea1) return false;
  if (pos != funcs.end() && (*pos)->startEA < ea2) return false;
  func_t tail;
  tail.startEA = ea1;
  tail.endEA = ea2;
  tail.flags = FUNC_TAIL;
  tail.owner = pfn->startEA;
  db().func_tails.insert(upper_tail(ea1), tail);
  return true;
}

bool remove_func_tail(func_t *pfn, ea_t tail_ea) {
  func_t *tail = tail_at(tail_ea);
  if (pfn == nullptr || tail == nullptr || tail->owner != pfn->startEA) return false;
  db().func_tails.erase(db().func_tails.begin() + (tail - db().func_tails.data()));
  return true;
}

bool func_tail_iterator_t::first() {
  current_ = func_t();
  return next();
}

bool func_tail_iterator_t::next() {
  const auto &tails = db().func_tails;
  ea_t after = current_.startEA;
  auto it = after == BADADDR ? tails.begin() : upper_tail(after);
  for (; it != tails.end(); ++it)
    if (it->owner == owner_) {
      current_ = *it;
      return true;
    }
  return false;
}

size_t get_func_qty() { return db().funcs.size(); }

func_t *getn_func(size_t n) {
  auto &funcs = db().funcs;
  return n < funcs.size() ? funcs[n].get() : nullptr;
}

int get_func_num(ea_t ea) {
  func_t *f = get_func(ea);
  if (f == nullptr) return -1;
  return int(upper(f->startEA) - 1 - db().funcs.begin());
}

func_t *get_next_func(ea_t ea) {
  auto it = upper(ea);
  return it == db().funcs.end() ? nullptr : it->get();
}

char *get_func_name(ea_t ea, char *buf, size_t bufsize) {
  func_t *f = get_func(ea);
  if (f == nullptr) return nullptr;
  return get_name(BADADDR, f->startEA, buf, bufsize);
}

char *get_func_cmt(func_t *pfn, bool repeatable) {
  func_rec *f = rec_of(pfn);
  if (f == nullptr) return nullptr;
  const qstring &cmt = repeatable ? f->rpt_cmt : f->cmt;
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
  if (fptr != nullptr) *fptr = thunk ? thunk_function_pointer(f) : BADADDR;
  return thunk ? f->thunk_target : BADADDR;
}

bool set_thunk_target(func_t *pfn, ea_t target) {
  func_rec *f = rec_of(pfn);
  if (f == nullptr) return false;
  f->thunk_target = target;
  if (target == BADADDR)
    f->flags &= ~FUNC_THUNK;
  else
    f->flags |= FUNC_THUNK;
  return true;
}
