// The function and tail tables: trees by start address, and the numbered view of the functions.
#include "kernel/func_table.hpp"

#include <algorithm>

// Finds functions and tails by address and keeps the secondary views in step with the trees. In
// func_table, by_start_ owns the records while at_start_ and order_ hold bare pointers to them, so
// insert and erase update the hash index at once and either patch order_ at its end or mark it
// stale. order() rebuilds a stale vector on the next nth or position_of call. In tail_table,
// by_start_ holds the tails by value and by_owner_ is a second index changed along with it.
func_rec *func_table::at_or_below(ea_t ea) const {
  if (func_rec *f = starting_at(ea); f != nullptr) return f;
  auto it = by_start_.upper_bound(ea);
  return it == by_start_.begin() ? nullptr : std::prev(it)->second.get();
}

func_rec *func_table::above(ea_t ea) const {
  auto it = by_start_.upper_bound(ea);
  return it == by_start_.end() ? nullptr : it->second.get();
}

func_rec *func_table::starting_at(ea_t ea) const {
  auto it = at_start_.find(ea);
  return it == at_start_.end() ? nullptr : it->second;
}

void func_table::insert(std::unique_ptr<func_rec> rec) {
  func_rec *f = rec.get();
  // A function past the last one extends the numbered view as it stands.
  bool last = by_start_.empty() || std::prev(by_start_.end())->first < f->startEA;
  // A second record with the same start is dropped and the first one stays. f may already be freed
  // then, so neither index may take it.
  if (!by_start_.emplace(f->startEA, std::move(rec)).second) return;
  at_start_[f->startEA] = f;
  if (!last)
    order_stale_ = true;
  else if (!order_stale_)
    order_.push_back(f);
}

void func_table::erase(ea_t start) {
  auto it = by_start_.find(start);
  if (it == by_start_.end()) return;
  // Must be worked out before the erase below, which invalidates the iterator.
  bool last = std::next(it) == by_start_.end();
  at_start_.erase(start);
  by_start_.erase(it);
  if (!last)
    order_stale_ = true;
  else if (!order_stale_)
    order_.pop_back();
}

const std::vector<func_rec *> &func_table::order() const {
  if (order_stale_) {
    order_.clear();
    order_.reserve(by_start_.size());
    for (const auto &entry : by_start_) order_.push_back(entry.second.get());
    order_stale_ = false;
  }
  return order_;
}

func_rec *func_table::nth(size_t n) const { return order()[n]; }

size_t func_table::position_of(const func_rec *f) const {
  const auto &o = order();
  auto it = std::lower_bound(o.begin(), o.end(), f->startEA,
                             [](const func_rec *a, ea_t ea) { return a->startEA < ea; });
  return size_t(it - o.begin());
}

func_t *tail_table::containing(ea_t ea) {
  auto it = by_start_.upper_bound(ea);
  if (it == by_start_.begin()) return nullptr;
  --it;
  // Tails don't overlap, so the one starting closest at or below ea is the sole candidate.
  return it->second.contains(ea) ? &it->second : nullptr;
}

bool tail_table::overlaps(ea_t start, ea_t end) const {
  auto pos = by_start_.upper_bound(start);
  // Ranges are half-open: a tail [0x10, 0x20) and a start of 0x20 give 0x20 > 0x20, false, so
  // neighbours may touch.
  if (pos != by_start_.begin() && std::prev(pos)->second.endEA > start) return true;
  return pos != by_start_.end() && pos->first < end;
}

void tail_table::insert(const func_t &tail) {
  by_start_.emplace(tail.startEA, tail);
  by_owner_.emplace(tail.owner, tail.startEA);
}

void tail_table::erase(ea_t start) {
  auto it = by_start_.find(start);
  if (it == by_start_.end()) return;
  // The owner is read from the tail's record, so this entry goes before the record does.
  by_owner_.erase({it->second.owner, start});
  by_start_.erase(it);
}

void tail_table::erase_tails_of(ea_t owner) {
  auto first = by_owner_.lower_bound({owner, 0});
  auto it = first;
  for (; it != by_owner_.end() && it->first == owner; ++it) by_start_.erase(it->second);
  by_owner_.erase(first, it);
}

const func_t *tail_table::next_of(ea_t owner, ea_t after) const {
  auto it =
      after == BADADDR ? by_owner_.lower_bound({owner, 0}) : by_owner_.upper_bound({owner, after});
  if (it == by_owner_.end() || it->first != owner) return nullptr;
  return &by_start_.find(it->second)->second;
}
