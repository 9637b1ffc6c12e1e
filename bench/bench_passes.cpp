// The ctree pass that runs on every decompiled function, zero conversion, over generated
// functions of growing size, against one bare traversal of the same tree. The figure is the
// ratio (pass / bare traversal), which holds on a noisy machine and across cache sizes; it
// stays flat while the pass is linear. Every timed run converts a tree decompiled for it
// (outside the timed region), so the pass always has its replacements to make.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "analysis/zero_conversion.hpp"
#include "bare_traversal.hpp"
#include "kernel/database.hpp"
#include "ui/transcript.hpp"

namespace {

// ---------------------------------------------------------------------------------------------
// One statement group of the generated body, about this many nodes once simplified:
//   vK = use(zA) + a1[zB];     zero-only readings as a call argument and as an index
//   a1[vK] = vW + zA;          ... and as the second operand of an expression
//   if ( vK > a2 )             ordinary statements the pass only walks through
//     vW = use(vK) * i;
// The zero-only variables zN are assigned 0 once each at the top; the ordinary locals vN and
// the zero-only ones grow with the function, so the pass's variable sets grow too.
constexpr int nodes_per_group = 30;

std::string generated_source(int nodes) {
  const int groups = nodes / nodes_per_group + 1;
  const int locals = groups / 4 + 2;
  const int zeros = groups / 8 + 1;
  std::string s = "int __cdecl big(int *a1, int a2)\n{\n";
  for (int k = 1; k <= locals; ++k) s += "  int v" + std::to_string(k) + ";\n";
  for (int k = 1; k <= zeros; ++k) s += "  int z" + std::to_string(k) + ";\n";
  s += "\n";
  for (int k = 1; k <= zeros; ++k) s += "  z" + std::to_string(k) + " = 0;\n";
  for (int i = 0; i < groups; ++i) {
    const std::string v = "v" + std::to_string(1 + i % locals);
    const std::string w = "v" + std::to_string(1 + (i * 7) % locals);
    const std::string za = "z" + std::to_string(1 + i % zeros);
    const std::string zb = "z" + std::to_string(1 + (i * 3) % zeros);
    s += "  " + v + " = use(" + za + ") + a1[" + zb + "];\n";
    s += "  a1[" + v + "] = " + w + " + " + za + ";\n";
    s += "  if ( " + v + " > a2 )\n";
    s += "    " + w + " = use(" + v + ") * " + std::to_string(i) + ";\n";
  }
  s += "  return v1;\n}\n";
  return s;
}

// A function the generated body calls, with its prototype, so its calls are calls of a
// function and not of an intrinsic (whose arguments the pass must leave alone).
void add_typed_function(ea_t ea, const char *name, const char *prototype) {
  add_func(ea, ea + 0x10);
  set_name(ea, name);
  qstring parsed_name;
  qtype type, fields;
  if (parse_decl(idati, prototype, &parsed_name, &type, &fields, 0))
    apply_tinfo(idati, ea, type.c_str(), fields.c_str(), TINFO_DEFINITE);
}

// The pass reports every replaced reading, a line each, into the output window's text, which
// keeps it; the lines are counted after the timed run.
std::string output;
void keep_output(const char *text, size_t length) { output.append(text, length); }

size_t count_reports() {
  size_t n = 0;
  for (size_t at = output.find("zeroing var"); at != std::string::npos;
       at = output.find("zeroing var", at + 1))
    ++n;
  output.clear();
  return n;
}

struct fixture {
  ea_t ea = 0x1000;
  explicit fixture(int nodes) {
    new_database();
    add_segm(0x1000, 0x2000, ".text", "CODE", 7);
    add_typed_function(0x1800, "use", "int __cdecl use(int a1);");
    add_func(ea, ea + 0x10);
    set_name(ea, "big");
    db().pseudocode[ea] = generated_source(nodes);
    ui::set_transcript_sink(keep_output);
  }
  ~fixture() {
    ui::reset_transcript_sink();
    close_database();
  }
};

// A bare traversal of a small tree takes microseconds: a few rounds per tree keep the
// yardstick above the clock's grain.
constexpr int bare_rounds = 4;

// Each iteration decompiles a fresh tree (untimed), takes the yardstick on it and times the
// pass on it; the benchmark's own time is the pass alone (manual time).
void BM_ConvertZeroes(benchmark::State &state) {
  fixture fx(int(state.range(0)));
  double converting = 0, bare = 0;
  size_t nodes = 0, reports = 0;
  output.clear();
  for (auto _ : state) {
    cfuncptr_t f = decompile(get_func(fx.ea));
    if (f == nullptr) {
      state.SkipWithError("the generated function does not decompile");
      return;
    }
    bare += bare_traversal_seconds(f.get(), &nodes, bare_rounds, 0.0);
    auto t0 = clock_type::now();
    convert_zeroes(f.get());
    const double pass = seconds_since(t0);
    converting += pass;
    state.SetIterationTime(pass);
    reports += count_reports();
  }
  if (reports == 0) {
    state.SkipWithError("the pass replaced no reading: the generated body misses its point");
    return;
  }
  const double runs = double(state.iterations());
  state.counters["nodes"] = double(nodes);
  state.counters["replaced"] = double(reports) / runs;
  state.counters["x_bare"] = converting / bare;
  // The pass is held to two bare traversals, a walk that gathers and one that replaces (it
  // walks once and replaces from what it kept).
  state.counters["x_two_bare"] = converting / (2 * bare);
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_ConvertZeroes)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
