// Importing a large system library: the C++ runtime of the 32-bit library folder, against
// objdump -d of the same file in the same run, and loading the saved database of it against
// importing it. The instructions each side decodes and the peak resident memory are counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bytes.hpp"
#include "funcs.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "segment.hpp"

namespace {

const char *const LIBRARY_CANDIDATES[] = {"/usr/lib32/libstdc++.so.6",
                                          "/usr/lib/i386-linux-gnu/libstdc++.so.6"};

std::string library() {
  for (const char *path : LIBRARY_CANDIDATES)
    if (access(path, R_OK) == 0) return path;
  return "";
}

double peak_rss_bytes(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_maxrss) * 1024.0;
}

// Instruction items of the executable segments of the open database.
double decoded_instructions() {
  size_t count = 0;
  for (int i = 0; i < get_segm_qty(); ++i) {
    segment_t *s = getnseg(i);
    if (!(s->perm & SEGPERM_EXEC)) continue;
    for (ea_t ea = s->startEA; ea != BADADDR && ea < s->endEA; ea = next_head(ea, s->endEA))
      if (isCode(getFlags(ea))) ++count;
  }
  return double(count);
}

bool open_or_skip(benchmark::State &state, const std::string &path) {
  qstring error;
  if (open_database(path.c_str(), &error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

void BM_ImportLibrary(benchmark::State &state) {
  std::string path = library();
  if (path.empty()) return state.SkipWithError("no 32-bit libstdc++ (g++-multilib's lib32)");
  for (auto _ : state)
    if (!open_or_skip(state, path)) return;
  state.counters["functions"] = double(get_func_qty());
  state.counters["instructions"] = decoded_instructions();
  state.counters["peak_rss"] = peak_rss_bytes(RUSAGE_SELF);
  close_database();
}

// objdump decodes every byte of the executable sections linearly, printing each instruction.
void BM_ObjdumpLibrary(benchmark::State &state) {
  std::string path = library();
  if (path.empty()) return state.SkipWithError("no 32-bit libstdc++ (g++-multilib's lib32)");
  std::string command = "objdump -d --no-show-raw-insn " + path + " >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("objdump failed");
  std::string count = "objdump -d --no-show-raw-insn " + path + " | grep -c '^ *[0-9a-f]*:'";
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(count.c_str(), "r"), pclose);
  unsigned long lines = 0;
  if (pipe && fscanf(pipe.get(), "%lu", &lines) == 1)
    state.counters["instructions"] = double(lines);
  state.counters["peak_rss"] = peak_rss_bytes(RUSAGE_CHILDREN);
}

// The database the import makes, saved once, then opened again and again.
void BM_LoadSavedLibrary(benchmark::State &state) {
  std::string path = library();
  if (path.empty()) return state.SkipWithError("no 32-bit libstdc++ (g++-multilib's lib32)");
  if (!open_or_skip(state, path)) return;
  std::string saved = "/tmp/quillon_bench_libstdcxx_" + std::to_string(getpid()) + ".qdb";
  qstring error;
  if (!save_database(saved.c_str(), &error)) return state.SkipWithError(error.c_str());
  close_database();
  for (auto _ : state)
    if (!open_or_skip(state, saved)) break;
  state.counters["functions"] = double(get_func_qty());
  state.counters["peak_rss"] = peak_rss_bytes(RUSAGE_SELF);
  close_database();
  std::remove(saved.c_str());
}

// objdump first: a child's peak counts the memory of the process it was forked from, which is
// still small then.
BENCHMARK(BM_ObjdumpLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSavedLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
