// A structure built member by member with add_struc_member, as importers and the structure
// builder build theirs: each member is checked against the names and offsets already there.
// Sizes grow x10; time per member stays flat while each check is constant or logarithmic,
// and x_bare gives the build against one walk over the members it made.
#include <benchmark/benchmark.h>

#include "bare_traversal.hpp"
#include "kernel/database.hpp"
#include "ui/transcript.hpp"
#include "warm_heap.hpp"

namespace {

void discard(const char *, size_t) {}

// Named members "m0", "m1", … of a dword each, one after the other; `nameless` leaves the
// names to the kernel ("field_0", "field_4", …). Unions number their members instead.
struc_t *build_structure(int n, bool nameless, bool is_union) {
  struc_t *sptr = get_struc(add_struc(BADADDR, "built", is_union));
  char name[32];
  for (int m = 0; m < n; ++m) {
    qsnprintf(name, sizeof(name), "m%d", m);
    if (add_struc_member(sptr, nameless ? nullptr : name, ea_t(m) * 4, dwrdflag(), nullptr, 4) !=
        STRUC_ERROR_MEMBER_OK)
      return nullptr;
  }
  return sptr;
}

// The yardstick: every member of the structure looked at once, by offset.
size_t walk_members(const struc_t *sptr) {
  size_t members = 0;
  for (ea_t o = get_struc_first_offset(sptr); o != BADADDR; o = get_struc_next_offset(sptr, o))
    members += get_member(sptr, o) != nullptr;
  return members;
}

void build_members(benchmark::State &state, bool nameless, bool is_union) {
  const int n = int(state.range(0));
  ui::set_transcript_sink(discard);
  double building = 0, bare = 0;
  size_t members = 0;
  new_database();
  build_structure(n, nameless, is_union);  // warms the heap
  close_database();
  const long faults = bench::page_faults();
  for (auto _ : state) {
    new_database();
    auto t0 = clock_type::now();
    struc_t *sptr = build_structure(n, nameless, is_union);
    const double t = seconds_since(t0);
    if (sptr == nullptr) {
      state.SkipWithError("a member was refused");
      break;
    }
    building += t;
    state.SetIterationTime(t);
    t0 = clock_type::now();
    members = walk_members(sptr);
    bare += seconds_since(t0);
    benchmark::DoNotOptimize(members);
    close_database();
  }
  ui::reset_transcript_sink();
  state.counters["page_faults_per_1000_members"] =
      double(bench::page_faults() - faults) / double(state.iterations()) / double(n) * 1000;
  state.counters["members"] = double(members);
  state.counters["x_bare"] = bare > 0 ? building / bare : 0;
  state.SetComplexityN(state.range(0));
}

void BM_AddNamedMembers(benchmark::State &state) { build_members(state, false, false); }
void BM_AddNamelessMembers(benchmark::State &state) { build_members(state, true, false); }
void BM_AddUnionMembers(benchmark::State &state) { build_members(state, false, true); }

}  // namespace

BENCHMARK(BM_AddNamedMembers)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNamelessMembers)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddUnionMembers)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
