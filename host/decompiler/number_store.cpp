// Storage of the ctree's numbers (cnumber_t): slots of one size in blocks, handed out from a
// free list. Every number written into a tree would otherwise be a heap block of its own, and
// the passes write one for each reading they turn into a constant.
#include <memory>
#include <vector>

#include "hexrays.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A slot not handed out is poisoned, so that the sanitizer build still catches a number read or
// freed after its end, as it would with a heap block per number.
#define POISON_NUMBER(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON_NUMBER(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON_NUMBER(p, n) ((void)(p), (void)(n))
#define UNPOISON_NUMBER(p, n) ((void)(p), (void)(n))
#endif

namespace {

union number_slot {
  number_slot *next;  // while free
  alignas(cnumber_t) unsigned char bytes[sizeof(cnumber_t)];
};

constexpr size_t slots_per_block = 1024;

struct number_store {
  std::vector<std::unique_ptr<number_slot[]>> blocks;
  number_slot *free_list = nullptr;
  size_t untouched = 0;  // slots of the newest block never handed out

  void *take() {
    number_slot *s = free_list;
    if (s != nullptr) {
      UNPOISON_NUMBER(s, sizeof(number_slot));
      free_list = s->next;
      return s;
    }
    if (untouched == 0) add_block();
    s = &blocks.back()[slots_per_block - untouched--];
    UNPOISON_NUMBER(s, sizeof(number_slot));
    return s;
  }

  void give(void *p) {
    number_slot *s = static_cast<number_slot *>(p);
    s->next = free_list;
    free_list = s;
    POISON_NUMBER(s, sizeof(number_slot));
  }

  void add_block() {
    blocks.emplace_back(new number_slot[slots_per_block]);
    POISON_NUMBER(blocks.back().get(), sizeof(number_slot) * slots_per_block);
    untouched = slots_per_block;
  }
};

// Never destroyed: a number may be freed by a tree that outlives the statics.
number_store &store() {
  static number_store *s = new number_store;
  return *s;
}

}  // namespace

void *cnumber_t::operator new(size_t size) {
  if (size != sizeof(cnumber_t)) return ::operator new(size);
  return store().take();
}

// A type made from this one with a size of its own gets heap blocks.
void cnumber_t::operator delete(void *ptr, size_t size) {
  if (ptr == nullptr) return;
  if (size != sizeof(cnumber_t))
    ::operator delete(ptr);
  else
    store().give(ptr);
}
