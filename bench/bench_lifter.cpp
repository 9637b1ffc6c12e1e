// Lifting machine code. Generated functions of 10^2, 10^3 and 10^4 instructions (loads,
// stores, arithmetic, compares, branches and calls, the mix compiled code has) are lifted to
// pseudocode text, and decompiled the whole way; time per instruction shows whether it stays
// linear (the ×10 steps should cost no more than ×11). Then every function of a large 32-bit
// system library is decompiled, as a ratio to importing the library; the share that decompiles
// and the reasons of the others go to the error stream.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "decompiler/decompiler_host.hpp"
#include "decompiler/lifter/lifter.hpp"
#include "funcs.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "segment.hpp"

namespace {

constexpr ea_t code_start = 0x10000;

// One unit of ten instructions:
//   mov eax,[esp+4]; mov ecx,[eax+8]; add ecx,5; mov [eax+12],ecx; cmp ecx,3; jle skip;
//   push ecx; call g; add esp,4; skip:
void append_unit(std::vector<uint8_t> *code, ea_t callee) {
  const uint8_t head[] = {0x8B, 0x44, 0x24, 0x04, 0x8B, 0x48, 0x08, 0x83, 0xC1, 0x05,
                          0x89, 0x48, 0x0C, 0x83, 0xF9, 0x03, 0x7E, 0x09, 0x51};
  code->insert(code->end(), head, head + sizeof head);
  ea_t at = code_start + ea_t(code->size());
  int32_t rel = int32_t(callee - (at + 5));
  code->push_back(0xE8);
  for (int k = 0; k < 4; ++k) code->push_back(uint8_t(uint32_t(rel) >> (8 * k)));
  const uint8_t tail[] = {0x83, 0xC4, 0x04};
  code->insert(code->end(), tail, tail + sizeof tail);
}

// A database with f (about n instructions) and its callee g.
ea_t build(size_t n) {
  new_database();
  size_t units = n / 10;
  std::vector<uint8_t> code;
  ea_t callee = code_start + ea_t(units * 27 + 1);
  for (size_t u = 0; u < units; ++u) append_unit(&code, callee);
  code.push_back(0xC3);  // ret of f
  code.push_back(0xC3);  // g
  add_segm(code_start, code_start + ea_t(code.size()) + 0x10, ".text", "CODE", 7);
  put_many_bytes(code_start, code.data(), code.size());
  add_func(code_start, callee);
  add_func(callee, callee + 1);
  set_name(code_start, "f");
  set_name(callee, "g");
  return code_start;
}

void BM_LiftText(benchmark::State &state) {
  size_t n = size_t(state.range(0));
  ea_t ea = build(n);
  for (auto _ : state) {
    lifted_source out;
    ea_t errea;
    qstring why;
    if (!lift_function(get_func(ea), &out, &errea, &why)) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(out.text.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
  state.counters["time_per_insn"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  close_database();
}
BENCHMARK(BM_LiftText)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DecompileLifted(benchmark::State &state) {
  size_t n = size_t(state.range(0));
  ea_t ea = build(n);
  for (auto _ : state) {
    hexrays_failure_t hf;
    cfuncptr_t f = decompile(get_func(ea), &hf);
    if (f == nullptr) state.SkipWithError(hf.str.c_str());
    benchmark::DoNotOptimize(f.get());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
  state.counters["time_per_insn"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  close_database();
}
BENCHMARK(BM_DecompileLifted)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// A system library, whole.

const char *library_path() {
  const char *env = getenv("LIFTER_BENCH_LIBRARY");
  return env != nullptr ? env : "/usr/lib32/libstdc++.so.6";
}

void BM_ImportLibrary(benchmark::State &state) {
  for (auto _ : state) {
    qstring error;
    if (!open_database(library_path(), &error)) state.SkipWithError(error.c_str());
    state.counters["functions"] = double(get_func_qty());
    close_database();
  }
}
BENCHMARK(BM_ImportLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);

// The reason of a failure without its function name and address.
std::string reason_of(const qstring &msg) {
  size_t p = msg.rfind(": ");
  return p == qstring::npos ? std::string(msg) : std::string(msg.substr(p + 2));
}

void BM_DecompileLibrary(benchmark::State &state) {
  qstring error;
  if (!open_database(library_path(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t total = 0, done = 0;
  std::map<std::string, size_t> reasons;
  std::map<std::string, std::string> example;  // one function failing for each reason
  for (auto _ : state) {
    total = done = 0;
    reasons.clear();
    for (size_t i = 0; i < get_func_qty(); ++i) {
      func_t *f = getn_func(i);
      if ((f->flags & FUNC_THUNK) != 0) continue;
      ++total;
      hexrays_failure_t hf;
      if (decompile(f, &hf) != nullptr)
        ++done;
      else if (++reasons[reason_of(hf.str)] == 1)
        example[reason_of(hf.str)] = hf.str;
    }
  }
  state.counters["functions"] = double(total);
  state.counters["decompiled_pct"] = total == 0 ? 0.0 : 100.0 * double(done) / double(total);
  fprintf(stderr, "%s: %zu of %zu functions decompile (%.1f%%)\n", library_path(), done, total,
          total == 0 ? 0.0 : 100.0 * double(done) / double(total));
  std::vector<std::pair<size_t, std::string>> sorted;
  for (auto &[r, k] : reasons) sorted.push_back({k, r});
  std::sort(sorted.rbegin(), sorted.rend());
  for (auto &[k, r] : sorted)
    fprintf(stderr, "  %6zu  %s   (e.g. %s)\n", k, r.c_str(), example[r].c_str());
  close_database();
}
BENCHMARK(BM_DecompileLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
