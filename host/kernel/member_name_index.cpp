#include "kernel/member_name_index.hpp"

#include <cstring>

namespace {

constexpr size_t smallest_table = 32;

size_t table_for(size_t count) {
  size_t capacity = smallest_table;
  while (capacity < count * 2) capacity *= 2;
  return capacity;
}

}  // namespace

// Member names are short: a word at a time mixed in, then every bit of the word spread over
// the top bits that choose the home slot.
uint32 member_name_index::hash_of(std::string_view name) {
  constexpr uint64 mul = 0xBF58476D1CE4E5B9ull;
  uint64 h = 0x9E3779B97F4A7C15ull ^ name.size();
  const char *p = name.data();
  size_t left = name.size();
  for (; left >= 8; p += 8, left -= 8) {
    uint64 word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * mul;
    h ^= h >> 29;
  }
  if (left != 0) {
    uint64 word = 0;
    for (size_t i = 0; i < left; ++i) word |= uint64(uchar(p[i])) << (8 * i);
    h = (h ^ word) * mul;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return uint32(h >> 32);
}

void member_name_index::reserve(size_t count) {
  entries_.reserve(count);
  if (table_for(count) > slots_.size()) rebuild(table_for(count));
}

size_t member_name_index::slot_of(std::string_view name, uint32 hash) const {
  if (slots_.empty()) return size_t(-1);
  for (size_t i = home_of(hash);; i = (i + 1) & (slots_.size() - 1)) {
    const slot &s = slots_[i];
    if (s.entry == 0) return size_t(-1);
    if (s.hash == hash && name_of(entries_[s.entry - 1]) == name) return i;
  }
}

size_t member_name_index::slot_of_entry(size_t e) const {
  size_t i = home_of(hash_of(name_of(entries_[e])));
  while (slots_[i].entry != e + 1) i = (i + 1) & (slots_.size() - 1);
  return i;
}

tid_t member_name_index::find(std::string_view name) const {
  size_t i = slot_of(name, hash_of(name));
  return i == size_t(-1) ? BADADDR : entries_[slots_[i].entry - 1].id;
}

void member_name_index::place(slot s) {
  size_t i = home_of(s.hash);
  while (slots_[i].entry != 0) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = s;
}

// Slots carry their hash, so moving to a larger table reads no name; taken in table order,
// their new homes come in the same order.
void member_name_index::rebuild(size_t capacity) {
  std::vector<slot> old(capacity, slot{0, 0});
  old.swap(slots_);
  home_shift_ = 32;
  for (size_t c = capacity; c > 1; c >>= 1) --home_shift_;
  for (const slot &s : old)
    if (s.entry != 0) place(s);
}

void member_name_index::assign(std::string_view name, tid_t id) {
  uint32 hash = hash_of(name);
  if (size_t i = slot_of(name, hash); i != size_t(-1)) {
    entries_[slots_[i].entry - 1].id = id;
    return;
  }
  if ((entries_.size() + 1) * 2 > slots_.size()) rebuild(table_for(entries_.size() + 1));
  entries_.push_back(entry{names_.size(), uint32(name.size()), id});
  names_.insert(names_.end(), name.begin(), name.end());
  place(slot{hash, uint32(entries_.size())});
}

// Frees slot `at` and pulls back the slots after it that probed past it, so that every name
// stays reachable from its home slot without markers for removed names.
void member_name_index::vacate(size_t at) {
  const size_t mask = slots_.size() - 1;
  for (size_t j = (at + 1) & mask; slots_[j].entry != 0; j = (j + 1) & mask) {
    size_t home = home_of(slots_[j].hash);
    // Slot j may move back to `at` when its home is not in (at, j], cyclically.
    bool reachable_from_home = at <= j ? (home > at && home <= j) : (home > at || home <= j);
    if (reachable_from_home) continue;
    slots_[at] = slots_[j];
    at = j;
  }
  slots_[at] = slot{0, 0};
}

void member_name_index::erase(std::string_view name) {
  size_t i = slot_of(name, hash_of(name));
  if (i == size_t(-1)) return;
  size_t e = slots_[i].entry - 1;
  erased_bytes_ += entries_[e].name_size;
  vacate(i);
  // The last name fills the gap, so the list stays dense.
  size_t last = entries_.size() - 1;
  if (e != last) {
    slots_[slot_of_entry(last)].entry = uint32(e + 1);
    entries_[e] = entries_[last];
  }
  entries_.pop_back();
  if (erased_bytes_ * 2 > names_.size()) drop_erased_names();
}

// Runs once erased names make more than half of the buffer, so each copy of a name left is
// paid for by as many bytes erased: linear overall.
void member_name_index::drop_erased_names() {
  std::vector<char> kept;
  kept.reserve(names_.size() - erased_bytes_);
  for (entry &e : entries_) {
    const char *from = names_.data() + e.name_at;
    e.name_at = kept.size();
    kept.insert(kept.end(), from, from + e.name_size);
  }
  names_.swap(kept);
  erased_bytes_ = 0;
}
