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

}  // namespace

bool add_func(ea_t start, ea_t end, uint32 flags) {
  if (!isEnabled(start)) return false;
  if (end == BADADDR) end = get_item_end(start);
  if (end <= start) return false;
  auto pos = upper(start);
  auto &funcs = db().funcs;
  if (pos != funcs.begin() && (*(pos - 1))->endEA > start) return false;
  if (pos != funcs.end() && (*pos)->startEA < end) return false;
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
  funcs.erase(upper(start) - 1);
  mark_function_start(start, false);
  return true;
}

func_t *get_func(ea_t ea) {
  auto it = upper(ea);
  if (it == db().funcs.begin()) return nullptr;
  func_rec *f = (--it)->get();
  return f->contains(ea) ? f : nullptr;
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
