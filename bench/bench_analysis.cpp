// The structure references index and the negative-offset cast pass.
//
// BM_RefreshBackreferences rebuilds the backreferences of 10^2 to 10^5 structures laid out in
// embedding chains up to 100 deep, inner or outer structures first; its figures are the time
// per entry of the result (flat while the rebuild is linear in what it builds) and the ratio to
// its floor: one bare walk over the same structures and members, plus writing lists of the
// result's sizes.
//
// BM_NegativeCastPass runs the pass on functions of 10^3 to 10^6 nodes as they are decompiled,
// at the maturity the plug-in runs it, with the index current and every subtraction's choice
// remembered, the case of every function decompiled after the first, with a subtraction to
// rewrite every 170 or 1700 nodes; the figure is the ratio to one bare traversal of the same
// tree. The walk alone costs what the bare traversal does; each rewrite allocates the call's
// callee and argument list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analysis/negative_casts.hpp"
#include "analysis/references_index.hpp"
#include "bare_traversal.hpp"
#include "kernel/database.hpp"
#include "ui/transcript.hpp"

namespace {

void drop_output(const char *, size_t) {}

// ---------------------------------------------------------------------------------------------
// Chains of structures, each embedding the one before it after a dword of its own: the list
// of a structure holds the structures after it in its chain. Laid out inner first, each
// structure's containers come after it in the structure list; outer first, before it. The
// structures are appended in list order and given their members afterwards, inner ones
// first, so that building many of them costs no insertions at the front of the list.
constexpr int chain_depth = 100;

void build_chains(int structures, bool outer_first) {
  new_database();
  std::vector<tid_t> ids(structures);
  for (int k = 0; k < structures; ++k) {
    const int n = outer_first ? structures - 1 - k : k;
    ids[n] = add_struc(BADADDR, ("S" + std::to_string(n)).c_str());
  }
  for (int n = 0; n < structures; ++n) {
    struc_t *s = get_struc(ids[n]);
    add_struc_member(s, "own", 0, dwrdflag(), nullptr, 4);
    if (n % chain_depth != 0) {
      opinfo_t oi;
      oi.tid = ids[n - 1];
      add_struc_member(s, "inner", 4, struflag(), &oi, get_struc_size(ids[n - 1]));
    }
  }
}

// The yardstick: every structure fetched by its index and every member's embedded structure
// looked up, which the rebuild's first walk does too, then lists of the sizes of the result
// written entry by entry into storage of just that size, replacing the lists of the previous
// run as the rebuild replaces its own. The rebuild cannot do less than write its result.
std::vector<std::vector<backref_t>> floor_lists;

double bare_walk_seconds(const std::vector<size_t> &result_sizes) {
  auto t0 = clock_type::now();
  size_t found = 0;
  for (uval_t i = get_first_struc_idx(); i != BADADDR; i = get_next_struc_idx(i)) {
    const struc_t *s = get_struc(get_struc_by_idx(i));
    for (size_t m = 0; m < s->memqty; ++m) found += get_sptr(&s->members[m]) != nullptr;
  }
  benchmark::DoNotOptimize(found);
  floor_lists.assign(result_sizes.size(), {});
  for (size_t c = 0; c < result_sizes.size(); ++c) {
    std::vector<backref_t> &list = floor_lists[c];
    list.reserve(result_sizes[c]);
    for (size_t k = 0; k < result_sizes[c]; ++k) list.push_back({uint32(k), int32(c)});
  }
  benchmark::ClobberMemory();
  return seconds_since(t0);
}

void BM_RefreshBackreferences(benchmark::State &state) {
  build_chains(int(state.range(0)), state.range(1) != 0);
  ui::set_transcript_sink(drop_output);
  // The sizes of the result, for the yardstick, from one rebuild before the timed ones.
  mark_references_stale();
  refresh_backreferences();
  std::vector<size_t> result_sizes;
  for (const auto &list : backreferences) result_sizes.push_back(list.size());
  double rebuilding = 0, bare = 0;
  for (auto _ : state) {
    mark_references_stale();
    bare += bare_walk_seconds(result_sizes);
    auto t0 = clock_type::now();
    refresh_backreferences();
    const double took = seconds_since(t0);
    rebuilding += took;
    state.SetIterationTime(took);
  }
  ui::reset_transcript_sink();
  size_t entries = 0;
  for (const auto &list : backreferences) entries += list.size();
  const double runs = double(state.iterations());
  state.counters["entries"] = double(entries);
  state.counters["ns_per_entry"] = rebuilding / runs / double(entries) * 1e9;
  state.counters["x_bare"] = rebuilding / bare;
  state.SetComplexityN(int64_t(entries));
  floor_lists.clear();
  close_database();
}

// ---------------------------------------------------------------------------------------------
// A function of statement groups
//   vK = a1[vW] + i;
//   if ( vK > a2 )
//     vW = vK * i;
// where one group in `spacing` first reads the container of an embedded structure:
//   vK = *(_DWORD *)((char *)p - 8);
constexpr int nodes_per_group = 17;

std::string generated_source(int nodes, int spacing) {
  const int groups = nodes / nodes_per_group + 1;
  const int locals = groups / 4 + 2;
  std::string s = "int __cdecl big(int *a1, int a2, struct A *p)\n{\n";
  for (int k = 1; k <= locals; ++k) s += "  int v" + std::to_string(k) + ";\n";
  s += "\n";
  for (int i = 0; i < groups; ++i) {
    const std::string v = "v" + std::to_string(1 + i % locals);
    const std::string w = "v" + std::to_string(1 + (i * 7) % locals);
    if (i % spacing == 0) s += "  " + v + " = *(_DWORD *)((char *)p - 8);\n";
    s += "  " + v + " = a1[" + w + "] + " + std::to_string(i) + ";\n";
    s += "  if ( " + v + " > a2 )\n";
    s += "    " + w + " = " + v + " * " + std::to_string(i) + ";\n";
  }
  s += "  return v1;\n}\n";
  return s;
}

struct pass_fixture {
  ea_t ea = 0x1000;
  pass_fixture(int nodes, int spacing) {
    new_database();
    add_segm(0x1000, 0x2000, ".text", "CODE", 7);
    parse_decls(idati, "struct A { int a0; int a1; }; struct B { int b0; int b1; A a; };", 0);
    import_type(idati, -1, "A");
    import_type(idati, -1, "B");
    add_func(ea, ea + 0x10);
    set_name(ea, "big");
    db().pseudocode[ea] = generated_source(nodes, spacing);
    ui::set_transcript_sink(drop_output);
    negative_casts.clear();
    mark_references_stale();
  }
  ~pass_fixture() {
    ui::reset_transcript_sink();
    close_database();
  }
};

constexpr int bare_rounds = 4;

// The pass runs where the plug-in runs it: in the decompiler's maturity event, on the tree just
// built, whose pointer arithmetic still counts bytes ((char *)p - 8). The yardstick is taken on
// the same tree just before.
struct built_tree_timing {
  double passing = 0, bare = 0;
  size_t nodes = 0;
  bool timed = false;
};

int idaapi time_pass_at_built(void *ud, hexrays_event_t event, va_list va) {
  if (event != hxe_maturity) return 0;
  cfunc_t *f = va_arg(va, cfunc_t *);
  if (ctree_maturity_t(va_arg(va, int)) != CMAT_BUILT) return 0;
  auto *timing = static_cast<built_tree_timing *>(ud);
  timing->bare = bare_traversal_seconds(f, &timing->nodes, bare_rounds, 0.0);
  auto t0 = clock_type::now();
  convert_negative_offset_casts(f);
  timing->passing = seconds_since(t0);
  timing->timed = true;
  return 0;
}

void BM_NegativeCastPass(benchmark::State &state) {
  pass_fixture fx(int(state.range(0)), int(state.range(1)));
  built_tree_timing timing;
  install_hexrays_callback(time_pass_at_built, &timing);
  // The first function builds the index and finds the container; the timed ones reuse both.
  decompile(get_func(fx.ea));
  if (negative_casts.size() != 1 || negative_casts[0].add_delta) {
    remove_hexrays_callback(time_pass_at_built, &timing);
    state.SkipWithError("the generated subtraction did not find its container at offset 8");
    return;
  }
  double passing = 0, bare = 0;
  for (auto _ : state) {
    timing.timed = false;
    cfuncptr_t f = decompile(get_func(fx.ea));
    if (f == nullptr || !timing.timed) {
      state.SkipWithError("the generated function does not decompile");
      break;
    }
    bare += timing.bare;
    passing += timing.passing;
    state.SetIterationTime(timing.passing);
  }
  remove_hexrays_callback(time_pass_at_built, &timing);
  state.counters["nodes"] = double(timing.nodes);
  state.counters["x_bare"] = passing / bare;
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_RefreshBackreferences)
    ->ArgNames({"structures", "outer_first"})
    ->ArgsProduct({{100, 1000, 10000, 30000, 100000}, {0, 1}})
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NegativeCastPass)
    ->ArgNames({"nodes", "groups_per_cast"})
    ->ArgsProduct({{1000, 10000, 100000, 300000, 1000000}, {10, 100}})
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
