// Database scale: saving and loading a generated database, and the structure walks the
// plug-in's passes make. Sizes grow x10 so that time per function shows whether the work
// stays linear; peak resident memory is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "funcs.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "struct.hpp"

namespace {

constexpr ea_t TEXT = 0x01000000;
constexpr asize_t FUNC_SIZE = 16;
constexpr int MEMBERS_PER_STRUC = 8;

double peak_rss_bytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) * 1024.0;
}

// A database of `nfuncs` named functions with a prototype and pseudocode each, and
// nfuncs / 10 structures of eight members, every second one embedding its predecessor.
void build_database(int nfuncs) {
  new_database();
  add_segm(TEXT, TEXT + ea_t(nfuncs) * FUNC_SIZE, ".text", "CODE", SEGPERM_EXEC);
  const qtype proto = {BT_FUNC, CM_CC_CDECL, BTF_INT32, 1};  // int __cdecl f()
  for (int i = 0; i < nfuncs; ++i) {
    ea_t ea = TEXT + ea_t(i) * FUNC_SIZE;
    create_insn_item(ea, FUNC_SIZE);
    add_func(ea, ea + FUNC_SIZE);
    char name[32];
    qsnprintf(name, sizeof(name), "func_%d", i);
    set_name(ea, name);
    db().tinfo[ea] = {proto, {}};
    db().pseudocode[ea] = qformat("int __cdecl %s()\n{\n  return %d;\n}\n", name, i);
  }
  tid_t prev = BADADDR;
  for (int s = 0; s < nfuncs / 10; ++s) {
    char name[32];
    qsnprintf(name, sizeof(name), "struc_%d", s);
    struc_t *sptr = get_struc(add_struc(BADADDR, name));
    for (int m = 0; m < MEMBERS_PER_STRUC; ++m)
      add_struc_member(sptr, nullptr, ea_t(m) * 4, dwrdflag(), nullptr, 4);
    if (prev != BADADDR && s % 2 == 1) {
      opinfo_t oi;
      oi.tid = prev;
      add_struc_member(sptr, "inner", BADADDR, struflag(), &oi, 0);
    }
    prev = sptr->id;
  }
}

std::string bench_file(int nfuncs) {
  return "/tmp/bench_kernel_" + std::to_string(nfuncs) + ".qdb";
}

void report(benchmark::State &state, int nfuncs) {
  state.SetItemsProcessed(state.iterations() * nfuncs);
  state.counters["functions"] = nfuncs;
  state.counters["structures"] = nfuncs / 10;
  state.counters["peak_rss_MiB"] = peak_rss_bytes() / (1024.0 * 1024.0);
}

void BM_save(benchmark::State &state) {
  int nfuncs = int(state.range(0));
  build_database(nfuncs);
  qstring error;
  for (auto _ : state) {
    if (!save_database(bench_file(nfuncs).c_str(), &error)) state.SkipWithError(error.c_str());
  }
  report(state, nfuncs);
  close_database();
}

void BM_load(benchmark::State &state) {
  int nfuncs = int(state.range(0));
  build_database(nfuncs);
  qstring error;
  save_database(bench_file(nfuncs).c_str(), &error);
  close_database();
  for (auto _ : state) {
    if (!open_database(bench_file(nfuncs).c_str(), &error)) state.SkipWithError(error.c_str());
  }
  report(state, nfuncs);
  close_database();
  if (std::getenv("KEEP_BENCH_FILE") == nullptr) std::remove(bench_file(nfuncs).c_str());
}

// The saved file with its functions listed in a random order, as a database written by hand
// or by another tool may list them: one function a line between the list's brackets.
bool shuffle_functions(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  auto first = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
    return l.rfind(" \"functions\": [", 0) == 0;
  });
  if (first == lines.end()) return false;
  ++first;
  auto last =
      std::find_if(first, lines.end(), [](const std::string &l) { return l.rfind(" ]", 0) == 0; });
  if (last == lines.end()) return false;
  for (auto it = first; it != last; ++it)
    if (!it->empty() && it->back() == ',') it->pop_back();
  std::shuffle(first, last, std::mt19937(12345));
  for (auto it = first; it + 1 < last; ++it) *it += ',';
  std::ofstream out(path, std::ios::trunc);
  for (const std::string &l : lines) out << l << '\n';
  return bool(out);
}

void BM_load_shuffled(benchmark::State &state) {
  int nfuncs = int(state.range(0));
  build_database(nfuncs);
  qstring error;
  std::string path = bench_file(nfuncs) + ".shuffled";
  save_database(path.c_str(), &error);
  close_database();
  if (!shuffle_functions(path)) {
    std::remove(path.c_str());
    state.SkipWithError("the saved database has no function list to shuffle");
    return;
  }
  for (auto _ : state) {
    if (!open_database(path.c_str(), &error)) state.SkipWithError(error.c_str());
  }
  report(state, nfuncs);
  close_database();
  std::remove(path.c_str());
}

// One structure of `nmembers` dword members, saved, then opened again and again: the reader
// gives each member its comments and type where it put it, so the time per member stays flat.
void BM_load_wide_structure(benchmark::State &state) {
  int nmembers = int(state.range(0));
  new_database();
  struc_t *sptr = get_struc(add_struc(BADADDR, "Wide"));
  for (int m = 0; m < nmembers; ++m)
    add_struc_member(sptr, nullptr, ea_t(m) * 4, dwrdflag(), nullptr, 4);
  std::string path = bench_file(nmembers) + ".wide";
  qstring error;
  save_database(path.c_str(), &error);
  close_database();
  for (auto _ : state) {
    if (!open_database(path.c_str(), &error)) state.SkipWithError(error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * nmembers);
  state.counters["members"] = nmembers;
  close_database();
  std::remove(path.c_str());
}

// The walk the structure passes make: every structure by index, every member by offset.
void BM_struc_member_walk(benchmark::State &state) {
  int nfuncs = int(state.range(0));
  build_database(nfuncs);
  for (auto _ : state) {
    size_t seen = 0;
    for (uval_t idx = get_first_struc_idx(); idx != BADADDR; idx = get_next_struc_idx(idx)) {
      struc_t *s = get_struc(get_struc_by_idx(idx));
      for (ea_t off = get_struc_first_offset(s); off != BADADDR;
           off = get_struc_next_offset(s, off))
        seen += get_member(s, off) != nullptr;
    }
    benchmark::DoNotOptimize(seen);
  }
  report(state, nfuncs);
  close_database();
}

// The bare cost of the same walk: the structure list and member arrays directly.
void BM_struc_member_walk_bare(benchmark::State &state) {
  int nfuncs = int(state.range(0));
  build_database(nfuncs);
  for (auto _ : state) {
    size_t seen = 0;
    for (const struc_rec *s : db().struc_order)
      for (size_t i = 0; i < s->memqty; ++i) seen += s->members[i].soff != BADADDR;
    benchmark::DoNotOptimize(seen);
  }
  report(state, nfuncs);
  close_database();
}

}  // namespace

BENCHMARK(BM_save)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_shuffled)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_wide_structure)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_struc_member_walk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_struc_member_walk_bare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
