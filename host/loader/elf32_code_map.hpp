// The instructions the importer has decoded, by address. A large library has hundreds of
// thousands of them, found function by function in no particular order and then walked in
// address order several times: they live in a sequence of blocks of fixed capacity (which
// never move, so the sequence grows without copying), and pages of slots over the address space give each
// address the place of its instruction, so that finding one is a few indexings and a walk in
// address order a scan of the slots.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "loader/elf32_disasm.hpp"

namespace elf32 {

class code_map {
  static constexpr unsigned PAGE_BITS = 12;
  static constexpr uint32_t PAGE_SIZE = 1u << PAGE_BITS;
  // Slot of each address of a page: 1 + the index of its instruction, 0 for none.
  using page = std::array<uint32_t, PAGE_SIZE>;
  using page_table = std::map<uint32_t, std::unique_ptr<page>>;  // page number -> slots

 public:
  // Walks the instructions in address order, up to an end address (excluded) or to the last.
  class iterator {
   public:
    const instruction &operator*() const { return map_->at(slot() - 1); }
    const instruction *operator->() const { return &**this; }
    iterator &operator++() {
      ++offset_;
      settle();
      return *this;
    }
    bool operator==(const iterator &o) const { return page_ == o.page_ && offset_ == o.offset_; }
    bool operator!=(const iterator &o) const { return !(*this == o); }

   private:
    friend class code_map;
    iterator(const code_map *map, page_table::const_iterator page, uint32_t offset,
             uint64_t limit = uint64_t(1) << 32)
        : map_(map), page_(page), offset_(offset), limit_(limit) {
      settle();
    }
    uint32_t slot() const { return (*page_->second)[offset_]; }
    // Moves on to the first address at or after the current one that holds an instruction,
    // or to the end when there is none below the limit. The scan stops at the limit: code
    // not decoded yet beyond a function costs its walk nothing.
    void settle();

    const code_map *map_;
    page_table::const_iterator page_;
    uint32_t offset_;
    uint64_t limit_;
  };

  // The instructions of [from, to), for a range-based for.
  struct range_t {
    iterator first, last;
    iterator begin() const { return first; }
    iterator end() const { return last; }
  };

  // The instruction decoded at `ea`, nullptr when none.
  const instruction *find(uint32_t ea) const;
  // Keeps `insn` as the instruction at insn.ea, in place of one decoded there before.
  void put(const instruction &insn);

  iterator begin() const { return {this, pages_.begin(), 0}; }
  iterator end() const { return {this, pages_.end(), 0}; }
  // The first instruction at or after `ea`.
  iterator lower_bound(uint32_t ea) const { return bounded(ea, uint64_t(1) << 32); }
  range_t range(uint32_t from, uint32_t to) const { return {bounded(from, to), end()}; }

 private:
  static constexpr unsigned BLOCK_BITS = 12;
  static constexpr uint32_t BLOCK_SIZE = 1u << BLOCK_BITS;

  page_table pages_;
  std::vector<std::vector<instruction>> blocks_;  // each reserved to BLOCK_SIZE up front
  uint32_t count_ = 0;                            // instructions kept
  // The page the last lookup found: lookups mostly stay in one page for a while.
  mutable uint32_t last_number_ = 0;
  mutable page *last_page_ = nullptr;

  page *page_of(uint32_t ea) const;
  iterator bounded(uint32_t from, uint64_t limit) const;
  const instruction &at(uint32_t index) const {
    return blocks_[index >> BLOCK_BITS][index & (BLOCK_SIZE - 1)];
  }
  instruction &at(uint32_t index) { return blocks_[index >> BLOCK_BITS][index & (BLOCK_SIZE - 1)]; }
};

}  // namespace elf32
