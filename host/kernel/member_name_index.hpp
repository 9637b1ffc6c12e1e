// The names of one structure's members, each mapped to its member id, for the name checks of
// adding and renaming members. An open-addressing table of small slots (a hash and a place
// in a dense list of the names) keeps a lookup to about one cache line of slots however many
// members there are, and growing it moves slots only, never the names. The names lie one
// after another in one buffer, which keeps an entry small and a name out of the allocator,
// so a structure of many members copies few bytes as its index grows. A name's home slot
// comes from the top bits of its hash, so the slots lie in hash order: growing the table
// reads the old slots and writes the new ones front to back, in the order memory streams
// best, instead of scattering every slot of a table too large for the caches.
#pragma once
#include <string_view>
#include <vector>

#include "pro.hpp"

class member_name_index {
 public:
  // Room for `count` names before the table grows.
  void reserve(size_t count);
  // The id given to `name`, BADADDR when the name is not there.
  tid_t find(std::string_view name) const;
  // Gives `name` the id `id`, adding the name when it is new.
  void assign(std::string_view name, tid_t id);
  void erase(std::string_view name);
  size_t size() const { return entries_.size(); }

 private:
  struct slot {
    uint32 hash;
    uint32 entry;  // place in entries_ plus one; 0: the slot is free
  };
  struct entry {
    size_t name_at;  // in names_
    uint32 name_size;
    tid_t id;
  };
  std::string_view name_of(const entry &e) const {
    return std::string_view(names_.data() + e.name_at, e.name_size);
  }
  // Rewrites names_ with the names of the entries only, once most of it is names erased.
  void drop_erased_names();
  static uint32 hash_of(std::string_view name);
  size_t home_of(uint32 hash) const { return size_t(uint64(hash) >> home_shift_); }
  // The slot holding `name`, or size_t(-1).
  size_t slot_of(std::string_view name, uint32 hash) const;
  // The slot that refers to entry `e`, which is there.
  size_t slot_of_entry(size_t e) const;
  void place(slot s);
  void rebuild(size_t capacity);
  void vacate(size_t at);

  std::vector<slot> slots_;   // a power of two long, at most half full
  unsigned home_shift_ = 32;  // 32 less the number of bits of a slot index
  std::vector<entry> entries_;
  std::vector<char> names_;
  size_t erased_bytes_ = 0;  // of names_, no longer any entry's
};
