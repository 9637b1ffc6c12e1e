// Decompiling generated functions of growing size, against one bare traversal of the same
// tree: the yardstick the plug-in's passes are measured with. Counters give the nodes and the
// memory a decompiled function holds (its ctree, variables and printed lines).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "decompiler/decompiler_host.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "segment.hpp"

namespace {

// About 12 nodes per statement.
std::string generated_source(int nodes) {
  std::string s = "int __cdecl big(int a1, int a2)\n{\n  int v1; // eax\n  int v2; // ecx\n\n";
  for (int i = 0, n = 0; n < nodes; ++i, n += 12)
    s += "  v1 = *(_DWORD *)(a1 + " + std::to_string(4 * (i % 64)) + ") + v2 * " +
         std::to_string(i) + ";\n  if ( v1 > a2 )\n    v2 = helper(v1, a2);\n";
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
    db().pseudocode[ea] = generated_source(nodes);
  }
  ~fixture() { close_database(); }
};

struct counter : public ctree_visitor_t {
  size_t n = 0;
  counter() : ctree_visitor_t(CV_FAST) {}
  int idaapi visit_insn(cinsn_t *) override {
    ++n;
    return 0;
  }
  int idaapi visit_expr(cexpr_t *) override {
    ++n;
    return 0;
  }
};

void BM_Decompile(benchmark::State &state) {
  fixture fx(int(state.range(0)));
  size_t nodes = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    size_t before = mallinfo2().uordblks;
    cfuncptr_t f = decompile(get_func(fx.ea));
    bytes = mallinfo2().uordblks - before;
    counter c;
    c.apply_to(&f->body, nullptr);
    nodes = c.n;
    benchmark::DoNotOptimize(f.get());
  }
  state.counters["nodes"] = double(nodes);
  state.counters["MiB"] = double(bytes) / (1024.0 * 1024.0);
  state.SetComplexityN(state.range(0));
}

void BM_BareTraversal(benchmark::State &state) {
  fixture fx(int(state.range(0)));
  cfuncptr_t f = decompile(get_func(fx.ea));
  for (auto _ : state) {
    counter c;
    c.apply_to(&f->body, nullptr);
    benchmark::DoNotOptimize(c.n);
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_Decompile)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTraversal)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
