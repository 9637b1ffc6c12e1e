// The lookups over the whole database: the scan for functions taking a structure, against one
// walk reading the same prototypes, and shape matching, against one walk over the same
// structures and members. Sizes grow x10; x_bare is the ratio to the walk.
#include <benchmark/benchmark.h>

#include <set>

#include "analysis/shape_recognition.hpp"
#include "bare_traversal.hpp"
#include "core/struct_lookup.hpp"
#include "kernel/database.hpp"
#include "prototype_scan.hpp"
#include "ui/transcript.hpp"

namespace {

void discard(const char *, size_t) {}

void BM_FunctionsTakingStruct(benchmark::State &state) {
  const tid_t goal = prototype_scan::build_functions(int(state.range(0)));
  ui::set_transcript_sink(discard);
  size_t found = 0;
  const double ratio = time_against_yardstick(
      state, [&] { found = functions_taking_struct(goal).size(); },
      [] { benchmark::DoNotOptimize(prototype_scan::walk_prototypes()); });
  ui::reset_transcript_sink();
  close_database();
  state.counters["found"] = double(found);
  state.counters["x_bare"] = ratio;
  state.SetComplexityN(state.range(0));
}

// n structures of eight dwords, every other one embedding its predecessor at its end.
void build_structures(int n) {
  new_database();
  tid_t prev = BADADDR;
  for (int s = 0; s < n; ++s) {
    struc_t *sptr = get_struc(add_struc(BADADDR, nullptr));
    for (int m = 0; m < 8; ++m)
      add_struc_member(sptr, nullptr, ea_t(m) * 4, dwrdflag(), nullptr, 4);
    if (prev != BADADDR && s % 2 == 1) {
      opinfo_t oi;
      oi.tid = prev;
      add_struc_member(sptr, nullptr, BADADDR, struflag(), &oi, get_struc_size(prev));
    }
    prev = sptr->id;
  }
}

// The yardstick: every member of every structure looked at once.
size_t walk_members() {
  size_t members = 0;
  for (uval_t idx = get_first_struc_idx(); idx != BADADDR; idx = get_next_struc_idx(idx)) {
    const struc_t *sptr = get_struc(get_struc_by_idx(idx));
    for (ea_t o = get_struc_first_offset(sptr); o != BADADDR; o = get_struc_next_offset(sptr, o))
      members += get_member(sptr, o) != nullptr;
  }
  return members;
}

void BM_ShapeMatching(benchmark::State &state) {
  build_structures(int(state.range(0)));
  // Offsets at the start, in the middle and inside the embedded structure.
  const std::set<int32> offsets = {0, 12, 36};
  size_t found = 0;
  const double ratio = time_against_yardstick(
      state, [&] { found = structures_of_shape(offsets).size(); },
      [] { benchmark::DoNotOptimize(walk_members()); });
  close_database();
  state.counters["found"] = double(found);
  state.counters["x_bare"] = ratio;
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_FunctionsTakingStruct)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeMatching)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
