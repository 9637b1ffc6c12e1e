// The names a function's source declares as variables, and the first variable of each name:
// the parser looks up every identifier of the body here, once to tell a variable from a type
// and once for the variable it names.
//
// Both answers live in one entry of one open-addressed table: a big function has thousands of
// variables, whose node-based sets outgrow the caches and cost a chain of misses (bucket,
// node, key) per lookup, twice over with a set for each question. Here a lookup reads one
// slot, which holds the name itself (short names sit inside the string), and the two questions
// about one identifier find that slot warm.
#pragma once
#include <functional>
#include <string_view>
#include <vector>

#include "pro.hpp"

class source_names {
 public:
  // A name the source declares for a variable (an argument or a local), not a type.
  void declare(const qstring &name) { slot_for(name).declared = true; }
  // Variable `index` is called `name`; the first variable of a name keeps it.
  void add_variable(const qstring &name, int index) {
    entry &e = slot_for(name);
    if (e.variable < 0) e.variable = index;
  }
  // Forgets the variables, keeping the declared names.
  void clear_variables() {
    for (entry &e : slots_) e.variable = -1;
  }
  void reserve(size_t names) {
    if (names * 2 > slots_.size()) rehash(capacity_for(names));
  }

  bool declared(const qstring &name) const {
    const entry *e = find(name);
    return e != nullptr && e->declared;
  }
  // The index of the first variable called `name`, -1 when none is.
  int variable(const qstring &name) const {
    const entry *e = find(name);
    return e != nullptr ? e->variable : -1;
  }

 private:
  struct entry {
    qstring name;
    size_t hash = 0;
    int variable = -1;
    bool declared = false;
    bool used = false;
  };
  std::vector<entry> slots_;  // a power of two of them, at most half used
  size_t count_ = 0;

  static size_t hash_of(const qstring &name) { return std::hash<std::string_view>()(name); }

  static size_t capacity_for(size_t names) {
    size_t c = 16;
    while (c < names * 2) c *= 2;
    return c;
  }

  // The slot of `name`, or the free slot where it would go.
  size_t probe(const qstring &name, size_t hash) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const entry &e = slots_[i];
      if (!e.used || (e.hash == hash && e.name == name)) return i;
    }
  }

  const entry *find(const qstring &name) const {
    if (count_ == 0) return nullptr;
    const entry &e = slots_[probe(name, hash_of(name))];
    return e.used ? &e : nullptr;
  }

  entry &slot_for(const qstring &name) {
    if ((count_ + 1) * 2 > slots_.size()) rehash(capacity_for(count_ + 1));
    size_t hash = hash_of(name);
    entry &e = slots_[probe(name, hash)];
    if (!e.used) {
      e.name = name;
      e.hash = hash;
      e.used = true;
      ++count_;
    }
    return e;
  }

  void rehash(size_t capacity) {
    std::vector<entry> old(capacity);
    old.swap(slots_);
    for (entry &e : old)
      if (e.used) slots_[probe(e.name, e.hash)] = std::move(e);
  }
};
