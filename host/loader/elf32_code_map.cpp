/*
 * Instructions are appended to blocks in the order put() first meets their addresses, while the
 * page slots give the address order. Both find() and put() go through page_of(), whose one-page
 * cache changes even in const calls. Iterators rest only on filled slots or at the end, because
 * settle() runs after each move.
 */
#include "loader/elf32_code_map.hpp"

#include <algorithm>

namespace elf32 {

void code_map::iterator::settle() {
  for (auto pages_end = map_->pages_.end(); page_ != pages_end; ++page_, offset_ = 0) {
    uint64_t base = uint64_t(page_->first) << PAGE_BITS;
    if (base >= limit_) break;
    // With a limit of 0x2010, page 2 is scanned up to offset 0x10 only.
    uint32_t stop = uint32_t(std::min<uint64_t>(PAGE_SIZE, limit_ - base));
    const page &slots = *page_->second;
    for (; offset_ < stop; ++offset_)
      if (slots[offset_] != 0) return;
    if (stop < PAGE_SIZE) break;
  }
  // Stopping at the limit gives the same position as end(), so the two compare equal.
  page_ = map_->pages_.end();
  offset_ = 0;
}

code_map::page *code_map::page_of(uint32_t ea) const {
  uint32_t number = ea >> PAGE_BITS;
  if (last_page_ != nullptr && last_number_ == number) return last_page_;
  auto it = pages_.find(number);
  // A miss is not cached, so a page put() adds later is found.
  if (it == pages_.end()) return nullptr;
  last_number_ = number;
  last_page_ = it->second.get();
  return last_page_;
}

const instruction *code_map::find(uint32_t ea) const {
  const page *slots = page_of(ea);
  if (slots == nullptr) return nullptr;
  uint32_t slot = (*slots)[ea & (PAGE_SIZE - 1)];
  return slot == 0 ? nullptr : &at(slot - 1);
}

void code_map::put(const instruction &insn) {
  page *slots = page_of(insn.ea);
  if (slots == nullptr) {
    auto fresh = std::make_unique<page>();
    fresh->fill(0);
    slots = fresh.get();
    pages_.emplace(insn.ea >> PAGE_BITS, std::move(fresh));
  }
  uint32_t &slot = (*slots)[insn.ea & (PAGE_SIZE - 1)];
  if (slot != 0) {
    at(slot - 1) = insn;
    return;
  }
  // The 4097th instruction opens block 1 and gets slot value 4097, index 4096.
  if (count_ % BLOCK_SIZE == 0) {
    blocks_.emplace_back();
    blocks_.back().reserve(BLOCK_SIZE);
  }
  blocks_.back().push_back(insn);
  slot = ++count_;
}

code_map::iterator code_map::bounded(uint32_t from, uint64_t limit) const {
  uint32_t number = from >> PAGE_BITS;
  auto page = pages_.lower_bound(number);
  // The offset counts only in the page of `from`; a later page is scanned from its start.
  uint32_t offset = page != pages_.end() && page->first == number ? from & (PAGE_SIZE - 1) : 0;
  return {this, page, offset, limit};
}

}  // namespace elf32
