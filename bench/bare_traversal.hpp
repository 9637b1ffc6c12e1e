// The yardstick of the ctree benchmarks: one bare traversal of the same tree, which visits
// every node and does nothing, so a pass's time can be given as a ratio that holds on a noisy
// machine.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>

#include "hexrays.hpp"

struct node_counter : public ctree_visitor_t {
  size_t n = 0;
  node_counter() : ctree_visitor_t(CV_FAST) {}
  int idaapi visit_insn(cinsn_t *) override {
    ++n;
    return 0;
  }
  int idaapi visit_expr(cexpr_t *) override {
    ++n;
    return 0;
  }
};

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point t0) {
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Mean time of one bare traversal of the function's tree, over at least `min_rounds` rounds
// and until `min_seconds` have passed, so that the figure stays above the clock's grain.
// *nodes receives the number of nodes visited.
inline double bare_traversal_seconds(cfunc_t *f, size_t *nodes, int min_rounds,
                                     double min_seconds) {
  double total = 0;
  int rounds = 0;
  while (rounds < min_rounds || total < min_seconds) {
    node_counter c;
    auto t0 = clock_type::now();
    c.apply_to(&f->body, nullptr);
    total += seconds_since(t0);
    benchmark::DoNotOptimize(c.n);
    *nodes = c.n;
    ++rounds;
  }
  return total / rounds;
}

// Each iteration times the yardstick, then the work, whose time is the benchmark's own (manual
// time). The ratio of the two totals is returned for the x_bare counter.
template <class work_t, class yardstick_t>
double time_against_yardstick(benchmark::State &state, work_t work, yardstick_t yardstick) {
  double working = 0, bare = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    yardstick();
    bare += seconds_since(t0);
    t0 = clock_type::now();
    work();
    const double run = seconds_since(t0);
    working += run;
    state.SetIterationTime(run);
  }
  return working / bare;
}
