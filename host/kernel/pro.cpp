// C-runtime helpers of the host API and the millisecond tick counter.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "pro.hpp"

char *qstrncpy(char *dst, const char *src, size_t bufsize) {
  if (dst == nullptr || bufsize == 0) return dst;
  if (src == nullptr) src = "";
  size_t n = std::strlen(src);
  if (n >= bufsize) n = bufsize - 1;
  std::memmove(dst, src, n);
  dst[n] = '\0';
  return dst;
}

void *qalloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void qfree(void *ptr) { std::free(ptr); }

char *qstrdup(const char *str) {
  if (str == nullptr) return nullptr;
  size_t n = std::strlen(str) + 1;
  char *copy = static_cast<char *>(qalloc(n));
  if (copy != nullptr) std::memcpy(copy, str, n);
  return copy;
}

namespace {
// In deterministic mode every reading advances the counter by this many milliseconds, so a
// scripted session prints the same elapsed times on every run.
constexpr uint32 DETERMINISTIC_STEP_MS = 10;
bool deterministic_ticks = false;
uint32 deterministic_now = 0;
const auto start_time = std::chrono::steady_clock::now();
}  // namespace

uint32 GetTickCount() {
  if (deterministic_ticks) {
    deterministic_now += DETERMINISTIC_STEP_MS;
    return deterministic_now;
  }
  auto elapsed = std::chrono::steady_clock::now() - start_time;
  return uint32(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void set_deterministic_ticks(bool on) {
  deterministic_ticks = on;
  deterministic_now = 0;
}
