// Decompiling generated functions of growing size, against one bare traversal of the same
// tree: the yardstick the plug-in's passes are measured with. The figure is the ratio
// (decompiling / bare traversal), which holds on a noisy machine and across cache sizes; it
// stays flat while decompiling is linear. The sizes reach 10^6 nodes, past the cache cliff,
// where time per node is what tells a linear pass from one that is not. Counters also give the nodes and the memory a
// decompiled function holds (its ctree, variables and printed lines) and the peak on the way.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "bare_traversal.hpp"
#include "decompiler/decompiler_host.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "warm_heap.hpp"

// ---------------------------------------------------------------------------------------------
// Live and peak bytes of the C++ heap (every ctree node, string and container the decompiler
// builds comes from operator new; the few helper names from qalloc are left out).
namespace {

struct heap_meter {
  size_t live = 0;
  size_t peak = 0;
  void add(void *p) {
    if (p == nullptr) return;
    live += malloc_usable_size(p);
    if (live > peak) peak = live;
  }
  void remove(void *p) {
    if (p != nullptr) live -= malloc_usable_size(p);
  }
};

heap_meter heap;

void *counted_alloc(size_t size) {
  void *p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  heap.add(p);
  return p;
}

void *counted_aligned_alloc(size_t size, std::align_val_t align) {
  size_t a = size_t(align);
  void *p = std::aligned_alloc(a, (size + a - 1) / a * a);
  if (p == nullptr) throw std::bad_alloc();
  heap.add(p);
  return p;
}

void counted_free(void *p) {
  heap.remove(p);
  std::free(p);
}

}  // namespace

void *operator new(size_t size) { return counted_alloc(size); }
void *operator new[](size_t size) { return counted_alloc(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  try {
    return counted_alloc(size);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](size_t size, const std::nothrow_t &t) noexcept {
  return operator new(size, t);
}
void *operator new(size_t size, std::align_val_t a) { return counted_aligned_alloc(size, a); }
void *operator new[](size_t size, std::align_val_t a) { return counted_aligned_alloc(size, a); }
void operator delete(void *p) noexcept { counted_free(p); }
void operator delete[](void *p) noexcept { counted_free(p); }
void operator delete(void *p, size_t) noexcept { counted_free(p); }
void operator delete[](void *p, size_t) noexcept { counted_free(p); }
void operator delete(void *p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { counted_free(p); }

namespace {

// ---------------------------------------------------------------------------------------------
// One statement group of the generated body, about this many nodes once simplified:
//   vK = *(_DWORD *)(a1 + 4) + vW * i;     a member read through a structure pointer (the
//                                           source's integer a1, typed by the prototype)
//   if ( vK > (int)a2 )                     a redundant cast
//     vW = __ROL4__(vK, a2);                a call of a helper
// Simplification rewrites every group (nodes are abandoned and reclaimed), and the locals
// grow with the function (one per four groups), so name lookups see many variables.
constexpr int nodes_per_group = 21;

std::string generated_source(int nodes) {
  int groups = nodes / nodes_per_group + 1;
  int locals = groups / 4 + 2;
  std::string s = "int __cdecl big(int a1, int a2)\n{\n";
  for (int k = 1; k <= locals; ++k) s += "  int v" + std::to_string(k) + ";\n";
  s += "\n";
  for (int i = 0; i < groups; ++i) {
    std::string v = "v" + std::to_string(1 + i % locals);
    std::string w = "v" + std::to_string(1 + (i * 7) % locals);
    s += "  " + v + " = *(_DWORD *)(a1 + " + std::to_string(4 * (i % 2)) + ") + " + w + " * " +
         std::to_string(i) + ";\n";
    s += "  if ( " + v + " > (int)a2 )\n";
    s += "    " + w + " = __ROL4__(" + v + ", a2);\n";
  }
  s += "  return v1;\n}\n";
  return s;
}

struct fixture {
  ea_t ea = 0x1000;
  explicit fixture(int nodes) {
    new_database();
    add_segm(0x1000, 0x2000, ".text", "CODE", 7);
    add_func(ea, ea + 0x10);
    set_name(ea, "big");
    parse_decls(idati, "struct S { int a; int b; };", PT_SIL);
    qstring name;
    qtype type, fields;
    parse_decl(idati, "int __cdecl big(struct S *a1, int a2);", &name, &type, &fields, PT_SIL);
    set_tinfo(ea, type.c_str(), fields.c_str());
    db().pseudocode[ea] = generated_source(nodes);
  }
  ~fixture() { close_database(); }
};

constexpr double MiB = 1024.0 * 1024.0;

void BM_Decompile(benchmark::State &state) {
  fixture fx(int(state.range(0)));
  double decompiling = 0;
  size_t retained = 0, peak = 0;
  decompile(get_func(fx.ea));  // warms the heap
  const long faults = bench::page_faults();
  for (auto _ : state) {
    size_t start = heap.live;
    heap.peak = start;
    auto t0 = clock_type::now();
    cfuncptr_t f = decompile(get_func(fx.ea));
    decompiling += seconds_since(t0);
    if (f == nullptr) {
      state.SkipWithError("the generated function does not decompile");
      return;
    }
    retained = std::max(retained, heap.live - start);
    peak = std::max(peak, heap.peak - start);
    benchmark::DoNotOptimize(f.get());
  }
  state.counters["page_faults_per_1000_nodes"] = double(bench::page_faults() - faults) /
                                                 double(state.iterations()) /
                                                 double(state.range(0)) * 1000;
  // The yardstick: the same tree, decompiled once more outside the timed loop.
  cfuncptr_t f = decompile(get_func(fx.ea));
  size_t nodes = 0;
  double bare = bare_traversal_seconds(f.get(), &nodes, 5, 0.02);
  state.counters["nodes"] = double(nodes);
  state.counters["retained_MiB"] = double(retained) / MiB;
  state.counters["peak_MiB"] = double(peak) / MiB;
  state.counters["x_bare"] = decompiling / double(state.iterations()) / bare;
  state.SetComplexityN(state.range(0));
}

void BM_BareTraversal(benchmark::State &state) {
  fixture fx(int(state.range(0)));
  cfuncptr_t f = decompile(get_func(fx.ea));
  for (auto _ : state) {
    node_counter c;
    c.apply_to(&f->body, nullptr);
    benchmark::DoNotOptimize(c.n);
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

// 3x10^5 among the sizes, so that three of them lie past the cache cliff (between 10^4 and
// 10^5 nodes for decompiling's working set), where the time per node is judged.
BENCHMARK(BM_Decompile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTraversal)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
