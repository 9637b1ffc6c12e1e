/*
 * Allocates from a fixed-address region by moving a fill mark forward, or from malloc when the
 * region is not wanted, not mapped or too full. Freeing tells the two apart by address, so
 * switching the mode while objects are alive does no harm. TCustomControl sends both its new and
 * its delete through here, and the two must stay paired.
 */
#include "ui/stable_heap.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "ui/ui_state.hpp"

namespace ui {
namespace {

// Below 2 GiB, where neither the sanitizers' shadow memory nor the loader's usual places for
// programs and libraries are.
constexpr uintptr_t region_base = 0x3F000000;
constexpr size_t region_size = 64 << 20;

struct stable_region {
  bool wanted = false;
  char *start = nullptr;  // nullptr: not mapped (yet, or could not be)
  size_t used = 0;
  // One attempt only: a failed mapping is not repeated later.
  bool tried = false;
};

stable_region &region() {
  static stable_region r;
  return r;
}

bool map_region(stable_region &r) {
  if (r.tried) return r.start != nullptr;
  r.tried = true;
  void *p = mmap(reinterpret_cast<void *>(region_base), region_size, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // Kernels that do not know MAP_FIXED_NOREPLACE treat the address as a hint and may map
  // elsewhere; such a mapping is given back.
  if (p == MAP_FAILED || p != reinterpret_cast<void *>(region_base)) {
    if (p != MAP_FAILED) munmap(p, region_size);
    return false;
  }
  r.start = static_cast<char *>(p);
  return true;
}

bool in_region(const void *ptr) {
  const stable_region &r = region();
  const char *c = static_cast<const char *>(ptr);
  return r.start != nullptr && c >= r.start && c < r.start + region_size;
}

}  // namespace

void set_stable_addresses(bool on) { region().wanted = on; }

void *stable_alloc(size_t size) {
  stable_region &r = region();
  // Rounded up to a multiple of 16 to keep blocks aligned: 17 bytes take 32.
  size_t rounded = (size + 15) & ~size_t(15);
  if (r.wanted && map_region(r) && rounded <= region_size - r.used) {
    void *p = r.start + r.used;
    r.used += rounded;
    return p;
  }
  void *p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void stable_free(void *ptr) {
  if (ptr != nullptr && !in_region(ptr)) std::free(ptr);
}

}  // namespace ui

void *TCustomControl::operator new(size_t size) { return ui::stable_alloc(size); }
void TCustomControl::operator delete(void *ptr) { ui::stable_free(ptr); }
