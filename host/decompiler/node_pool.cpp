// Slabs of node slots. Every slab is slab_bytes long; the address space is cut in windows of
// that size, and each window knows the (at most two) slabs that overlap it, so the slab of a
// pointer is found from its address alone. (Slabs are heap blocks aligned to a cache line: a
// block aligned to its own size costs the heap half as much again.) The slab's header holds the slot size, the
// count of live slots, its free list, one bit per slot and one mark per slot. A slab goes back to the heap as
// soon as its last node is freed, so that an idle decompiler holds no memory for nodes.
#include "decompiler/node_pool.hpp"

#include <array>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A slot not handed out is poisoned, so that the sanitizer build still catches a node read or
// freed after its end, as it would with a heap block per node.
#define POISON_SLOT(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON_SLOT(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON_SLOT(p, n) ((void)(p), (void)(n))
#define UNPOISON_SLOT(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t slab_bytes = size_t(16) * 1024;
constexpr size_t slot_align = 8;  // no node type needs more
constexpr size_t cache_line = 64;
// Larger requests (no node type is near this) get a heap block of their own.
constexpr size_t max_slot = slab_bytes / 8;

struct slab {
  size_t slot_size;
  size_t slots;       // how many fit
  size_t used;        // slots handed out at least once (the rest were never touched)
  size_t live;        // slots allocated now
  void *free_list;    // freed slots, linked through their first word
  slab *prev, *next;  // in the list of slabs of its size with a free slot
  size_t first_slot;  // offset of slot 0 from the slab's start
  size_t words;       // of each bit array
  uint64_t bits[1];   // one per slot, then as many marks (the arrays go on past the struct)

  uint64_t *marks() { return bits + words; }
  bool marked(size_t i) { return (marks()[i / 64] >> (i % 64)) & 1; }
  void set_mark(size_t i) { marks()[i / 64] |= uint64_t(1) << (i % 64); }
  void clear_mark(size_t i) { marks()[i / 64] &= ~(uint64_t(1) << (i % 64)); }

  char *slot(size_t i) { return reinterpret_cast<char *>(this) + first_slot + i * slot_size; }
  bool test(size_t i) const { return (bits[i / 64] >> (i % 64)) & 1; }
  void set(size_t i) { bits[i / 64] |= uint64_t(1) << (i % 64); }
  void clear(size_t i) { bits[i / 64] &= ~(uint64_t(1) << (i % 64)); }
  bool full() const { return free_list == nullptr && used == slots; }
};

struct size_class {
  size_t size;
  slab *with_room = nullptr;  // slabs with a free slot
};

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

struct pool {
  std::vector<size_class> classes;
  // Window number (address / slab_bytes) -> the slabs that overlap it.
  std::unordered_map<uintptr_t, std::pair<slab *, slab *>> windows;
  std::unordered_set<const void *> singles;  // requests too large for a slot
  std::unordered_set<const void *> marked_singles;
  // The two windows looked up last, the latest first: walks of a tree go from node to nearby
  // node, mostly in one slab, and an edit frees nodes of the tree's slabs and of the slab it
  // allocates from. The map's entries stay put while others come and go, so only erasing
  // drops them.
  mutable uintptr_t recent_windows[2] = {UINTPTR_MAX, UINTPTR_MAX};
  mutable const std::pair<slab *, slab *> *recent_slabs[2] = {nullptr, nullptr};

  // The slabs overlapping window w, nullptr when there is none.
  const std::pair<slab *, slab *> *slabs_of_window(uintptr_t w) const {
    if (w == recent_windows[0]) return recent_slabs[0];
    if (w != recent_windows[1]) {
      auto it = windows.find(w);
      if (it == windows.end()) return nullptr;
      recent_windows[1] = w;
      recent_slabs[1] = &it->second;
    }
    std::swap(recent_windows[0], recent_windows[1]);
    std::swap(recent_slabs[0], recent_slabs[1]);
    return recent_slabs[0];
  }

  size_class &class_of(size_t size) {
    for (size_class &c : classes)
      if (c.size == size) return c;
    classes.push_back(size_class{size});
    return classes.back();
  }

  static void unlink(size_class &c, slab *s) {
    if (s->prev != nullptr) s->prev->next = s->next;
    if (s->next != nullptr) s->next->prev = s->prev;
    if (c.with_room == s) c.with_room = s->next;
    s->prev = s->next = nullptr;
  }

  static void push_front(size_class &c, slab *s) {
    s->prev = nullptr;
    s->next = c.with_room;
    if (c.with_room != nullptr) c.with_room->prev = s;
    c.with_room = s;
  }

  slab *new_slab(size_class &c) {
    void *mem = ::operator new(slab_bytes, std::align_val_t(cache_line));
    slab *s = static_cast<slab *>(mem);
    size_t most = slab_bytes / c.size;
    size_t words = (most + 63) / 64;
    // The slots start on a cache line: a node's fields that every walk reads (its code, its
    // operands, its type) then share one line instead of straddling two. (The slab itself
    // starts on a line, so that every slab of a size holds as many slots.)
    size_t header = round_up(offsetof(slab, bits) + 2 * words * sizeof(uint64_t), cache_line);
    s->slot_size = c.size;
    s->slots = (slab_bytes - header) / c.size;
    s->used = s->live = 0;
    s->free_list = nullptr;
    s->prev = s->next = nullptr;
    s->first_slot = header;
    s->words = words;
    for (size_t w = 0; w < 2 * words; ++w) s->bits[w] = 0;
    POISON_SLOT(s->slot(0), s->slots * c.size);
    std::array<uintptr_t, 2> ws = windows_of(s);
    for (size_t k = 0; k < (ws[0] == ws[1] ? 1u : 2u); ++k) {
      auto &pair = windows[ws[k]];
      (pair.first == nullptr ? pair.first : pair.second) = s;
    }
    push_front(c, s);
    return s;
  }

  void *allocate(size_t size) {
    size = round_up(size == 0 ? 1 : size, slot_align);
    if (size > max_slot) {
      void *p = ::operator new(size);
      singles.insert(p);
      return p;
    }
    size_class &c = class_of(size);
    slab *s = c.with_room != nullptr ? c.with_room : new_slab(c);
    char *p;
    if (s->free_list != nullptr) {
      p = static_cast<char *>(s->free_list);
      UNPOISON_SLOT(p, size);
      s->free_list = *reinterpret_cast<void **>(p);
    } else {
      p = s->slot(s->used++);
      UNPOISON_SLOT(p, size);
    }
    s->set(size_t(p - s->slot(0)) / s->slot_size);
    ++s->live;
    if (s->full()) unlink(c, s);
    return p;
  }

  // The windows a slab overlaps: its first, and the next unless the slab starts one.
  static std::array<uintptr_t, 2> windows_of(const slab *s) {
    uintptr_t a = uintptr_t(s);
    return {a / slab_bytes, (a + slab_bytes - 1) / slab_bytes};
  }

  void forget(slab *s) {
    std::array<uintptr_t, 2> ws = windows_of(s);
    for (size_t k = 0; k < (ws[0] == ws[1] ? 1u : 2u); ++k) {
      auto it = windows.find(ws[k]);
      auto &pair = it->second;
      if (pair.first == s) pair.first = pair.second;
      pair.second = nullptr;
      if (pair.first == nullptr) windows.erase(it);
    }
    recent_windows[0] = recent_windows[1] = UINTPTR_MAX;
    recent_slabs[0] = recent_slabs[1] = nullptr;
  }

  // The slab and slot index of a live node; false for any other pointer.
  bool find(const void *p, slab **out, size_t *index) const {
    const std::pair<slab *, slab *> *slabs = slabs_of_window(uintptr_t(p) / slab_bytes);
    if (slabs == nullptr) return false;
    slab *s = slabs->first;
    auto inside = [&](const slab *c) {
      return c != nullptr && uintptr_t(p) >= uintptr_t(c) &&
             uintptr_t(p) < uintptr_t(c) + slab_bytes;
    };
    if (!inside(s)) s = slabs->second;
    if (!inside(s)) return false;
    size_t off = uintptr_t(p) - uintptr_t(s);
    if (off < s->first_slot || (off - s->first_slot) % s->slot_size != 0) return false;
    size_t i = (off - s->first_slot) / s->slot_size;
    if (i >= s->used || !s->test(i)) return false;
    *out = s;
    *index = i;
    return true;
  }

  void release(void *p) {
    slab *s;
    size_t i;
    if (!find(p, &s, &i)) {
      // Not a slot: a large request, or nothing of ours (freed twice): left alone.
      if (singles.erase(p) != 0) {
        marked_singles.erase(p);
        ::operator delete(p);
      }
      return;
    }
    size_class &c = class_of(s->slot_size);
    bool was_full = s->full();
    s->clear(i);
    s->clear_mark(i);
    --s->live;
    if (s->live == 0) {
      if (!was_full) unlink(c, s);
      forget(s);
      UNPOISON_SLOT(s->slot(0), s->slots * s->slot_size);
      ::operator delete(static_cast<void *>(s), std::align_val_t(cache_line));
      return;
    }
    *reinterpret_cast<void **>(p) = s->free_list;
    s->free_list = p;
    POISON_SLOT(p, s->slot_size);
    if (was_full) push_front(c, s);
  }

  bool live(const void *p) const {
    slab *s;
    size_t i;
    return find(p, &s, &i) || singles.count(p) != 0;
  }

  bool mark(const void *p) {
    slab *s;
    size_t i;
    if (find(p, &s, &i)) {
      if (s->marked(i)) return false;
      s->set_mark(i);
      return true;
    }
    return singles.count(p) != 0 && marked_singles.insert(p).second;
  }

  bool unmark(const void *p) {
    slab *s;
    size_t i;
    if (find(p, &s, &i)) {
      if (!s->marked(i)) return false;
      s->clear_mark(i);
      return true;
    }
    return !marked_singles.empty() && marked_singles.erase(p) != 0;
  }
};

// Nodes are freed until the very end of the process (static trees of the plug-in and the
// tests): the pool is never destroyed.
pool &the_pool() {
  static pool *p = new pool();
  return *p;
}

}  // namespace

void *allocate_node(size_t size) { return the_pool().allocate(size); }

void free_node(void *p) {
  if (p != nullptr) the_pool().release(p);
}

bool is_live_node(const void *p) { return p != nullptr && the_pool().live(p); }

bool mark_node(const void *p) { return p != nullptr && the_pool().mark(p); }

bool unmark_node(const void *p) { return p != nullptr && the_pool().unmark(p); }
