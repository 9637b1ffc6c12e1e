// Parsing one text of many declarations: COUNT typedefs, each checked against those before it
// in the same text (a redefinition, a type name in use), then stored. The time per
// declaration stays flat as the text grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kernel/database.hpp"
#include "typeinf.hpp"

namespace {

std::string typedefs(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "typedef unsigned int type_" + std::to_string(i) + ";\n";
  return text;
}

void BM_parse_typedefs(benchmark::State &state) {
  int count = int(state.range(0));
  std::string text = typedefs(count);
  for (auto _ : state) {
    state.PauseTiming();
    swap_database(std::make_unique<database>());
    state.ResumeTiming();
    if (parse_decls(idati, text.c_str(), PT_SIL) != 0) state.SkipWithError(parse_decl_error());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["declarations"] = count;
  swap_database(std::make_unique<database>());
}

}  // namespace

BENCHMARK(BM_parse_typedefs)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
