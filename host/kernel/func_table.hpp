// The functions of a database and their tails, by start address. Records are kept in trees so
// that adding one costs a logarithm whatever order they come in (a database written by another
// tool lists them in any order); the numbered view getn_func reads is a vector of the same
// records, rebuilt only after a function was added below the last one or removed.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "funcs.hpp"
#include "ida.hpp"

struct func_rec : public func_t {
  qstring cmt;      // regular function comment
  qstring rpt_cmt;  // repeatable function comment
  ea_t thunk_target = BADADDR;
};

class func_table {
 public:
  // The function starting at or below ea with the highest start, nullptr when none.
  func_rec *at_or_below(ea_t ea) const;
  // The function with the lowest start above ea, nullptr when none.
  func_rec *above(ea_t ea) const;
  func_rec *starting_at(ea_t ea) const;
  void insert(std::unique_ptr<func_rec> rec);
  void erase(ea_t start);

  size_t size() const { return by_start_.size(); }
  // The n-th function in address order; n < size().
  func_rec *nth(size_t n) const;
  // The position of a function of the table in address order.
  size_t position_of(const func_rec *f) const;

  // Address order.
  template <typename F>
  void for_each(F fn) const {
    for (const auto &entry : by_start_) fn(entry.second.get());
  }

 private:
  const std::vector<func_rec *> &order() const;

  std::map<ea_t, std::unique_ptr<func_rec>> by_start_;
  // The same records by exact start: most lookups ask for a function's own start (a table's
  // slot, a call's target), which this answers without a walk down the tree.
  std::unordered_map<ea_t, func_rec *> at_start_;
  mutable std::vector<func_rec *> order_;  // by_start_'s records in order, unless stale
  mutable bool order_stale_ = false;
};

// Function tails by start address, with each owner's tails at hand.
class tail_table {
 public:
  // The tail containing ea, nullptr when none.
  func_t *containing(ea_t ea);
  // [start, end) overlaps a tail.
  bool overlaps(ea_t start, ea_t end) const;
  void insert(const func_t &tail);
  void erase(ea_t start);
  void erase_tails_of(ea_t owner);
  // The owner's first tail starting above `after` (BADADDR: its first tail), nullptr when none.
  const func_t *next_of(ea_t owner, ea_t after) const;

 private:
  std::map<ea_t, func_t> by_start_;
  std::set<std::pair<ea_t, ea_t>> by_owner_;  // (owner, tail start)
};
