// Timing on a warm heap, as a session that has done the work before runs. Google Benchmark
// times a size in as many iterations as fill its minimum time: the smaller sizes reuse the
// memory of their earlier iterations, while the largest, timed in a single iteration, would be
// the only one to pay the kernel's first touch of every page it holds (a fault a page), and
// its time per unit would grow for that alone. So the heap keeps what it frees for the process
// (it neither trims its top nor maps a large block apart, to unmap it when freed), and a
// benchmark that runs the work once untimed before its loop times every size on memory
// already touched.
#pragma once
#include <malloc.h>
#include <sys/resource.h>

namespace bench {

struct heap_kept_for_the_process {
  heap_kept_for_the_process() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_MAX, 0);
  }
};
inline const heap_kept_for_the_process heap_kept;

// Minor page faults of the process so far: the counter that shows the timed loop touched no
// fresh memory.
inline long page_faults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

}  // namespace bench
