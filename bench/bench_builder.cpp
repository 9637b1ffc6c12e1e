// The structure builder's two heavy steps at growing sizes, each against the bare cost of
// the same work:
//  - a collecting scan of one variable over a generated function, against one bare traversal
//    of the same tree (the figure x_bare);
//  - building and creating the structure of a builder of N fields (layout, declaration shown
//    and parsed back, stored, imported), against making the same structure directly with
//    add_struc_member (the figure x_direct).
// Both figures stay flat while the steps are linear.
#include <benchmark/benchmark.h>

#include <string>

#include "bare_traversal.hpp"
#include "builder/ptr_checker.hpp"
#include "builder/struct_type.hpp"
#include "kernel/database.hpp"
#include "ui/scripted_user.hpp"
#include "ui/transcript.hpp"

namespace {

// One statement group of the generated body, about this many nodes:
//   v = *(_DWORD *)(a1 + A);         a read at a constant offset
//   *(__int16 *)(a1 + B) = v + i;    a write of another type
//   if ( v > a2 )
//     use(a1 + C, v);                the pointer passed on
// The offsets cycle through a structure of 64 dwords, as the accesses of a real function
// come back to the same members.
constexpr int nodes_per_group = 28;
constexpr int structure_dwords = 64;

std::string generated_source(int nodes) {
  const int groups = nodes / nodes_per_group + 1;
  std::string s = "int __cdecl big(int a1, int a2)\n{\n  int v1;\n\n";
  for (int i = 0; i < groups; ++i) {
    const std::string a = std::to_string(4 * (i % structure_dwords));
    const std::string b = std::to_string(4 * ((i * 7) % structure_dwords) + 2);
    const std::string c = std::to_string(4 * ((i * 3) % structure_dwords));
    s += "  v1 = *(_DWORD *)(a1 + " + a + ");\n";
    s += "  *(__int16 *)(a1 + " + b + ") = v1 + " + std::to_string(i) + ";\n";
    s += "  if ( v1 > a2 )\n";
    s += "    use(a1 + " + c + ", v1);\n";
  }
  s += "  return v1;\n}\n";
  return s;
}

void add_typed_function(ea_t ea, const char *name, const char *prototype) {
  add_func(ea, ea + 0x10);
  set_name(ea, name);
  qstring parsed_name;
  qtype type, fields;
  if (parse_decl(idati, prototype, &parsed_name, &type, &fields, 0))
    apply_tinfo(idati, ea, type.c_str(), fields.c_str(), TINFO_DEFINITE);
}

void discard(const char *, size_t) {}

struct scan_fixture {
  ea_t ea = 0x1000;
  explicit scan_fixture(int nodes) {
    new_database();
    add_segm(0x1000, 0x2000, ".text", "CODE", 7);
    add_typed_function(0x1800, "use", "int __cdecl use(int a1, int a2);");
    add_func(ea, ea + 0x10);
    set_name(ea, "big");
    db().pseudocode[ea] = generated_source(nodes);
    ui::set_transcript_sink(discard);
  }
  ~scan_fixture() {
    ui::reset_transcript_sink();
    close_database();
  }
};

constexpr int bare_rounds = 4;

void BM_CollectingScan(benchmark::State &state) {
  scan_fixture fx(int(state.range(0)));
  cfuncptr_t f = decompile(get_func(fx.ea));
  if (f == nullptr) {
    state.SkipWithError("the generated function does not decompile");
    return;
  }
  double scanning = 0, bare = 0;
  size_t nodes = 0, fields = 0;
  for (auto _ : state) {
    new_struc_t builder;
    bare += bare_traversal_seconds(f.get(), &nodes, bare_rounds, 0.0);
    auto t0 = clock_type::now();
    ptr_checker_t checker(0, true, &builder);
    checker.apply_to(&f->body, nullptr);
    checker.save_locals(f.get());
    const double scan = seconds_since(t0);
    scanning += scan;
    state.SetIterationTime(scan);
    fields = builder.fields.size();
  }
  if (fields == 0) {
    state.SkipWithError("the scan recorded no field: the generated body misses its point");
    return;
  }
  state.counters["nodes"] = double(nodes);
  state.counters["fields"] = double(fields);
  state.counters["x_bare"] = scanning / bare;
  state.SetComplexityN(state.range(0));
}

// ---------------------------------------------------------------------------------------------

struct finalize_fixture {
  new_struc_t builder;
  explicit finalize_fixture(int fields) {
    new_database();
    ui::set_transcript_sink(discard);
    for (int i = 0; i < fields; ++i)
      builder.add_candidate(builder.field_at(uint32_t(4 * i)), typestring(qtype(1, BTF_INT)));
  }
  ~finalize_fixture() {
    ui::clear_answers();
    ui::reset_transcript_sink();
    close_database();
  }
};

void remove_struct(const char *name) {
  if (struc_t *sptr = get_struc(get_struc_id(name)); sptr != nullptr) del_struc(sptr);
  del_named_type(idati, name, NTF_TYPE);
}

// The structure made directly: one add_struc_member per field.
double direct_seconds(int fields) {
  auto t0 = clock_type::now();
  struc_t *sptr = get_struc(add_struc(BADADDR, "direct"));
  for (int i = 0; i < fields; ++i)
    add_struc_member(sptr, qformat("field_%X", 4 * i).c_str(), ea_t(4 * i), dwrdflag(), nullptr, 4);
  const double t = seconds_since(t0);
  remove_struct("direct");
  return t;
}

void BM_BuildStructType(benchmark::State &state) {
  const int n = int(state.range(0));
  finalize_fixture fx(n);
  double building = 0, direct = 0;
  for (auto _ : state) {
    direct += direct_seconds(n);
    ui::queue_answer({ui::answer_kind::yes, {}, {}});
    typestring type;
    auto t0 = clock_type::now();
    const bool made = build_struct_type(fx.builder, "bench", &type, nullptr, nullptr, nullptr);
    const double t = seconds_since(t0);
    if (!made) {
      state.SkipWithError("the structure was not created");
      return;
    }
    building += t;
    state.SetIterationTime(t);
    remove_struct("struct_bench_0");
  }
  state.counters["fields"] = double(n);
  state.counters["x_direct"] = building / direct;
  state.SetComplexityN(state.range(0));
}

}  // namespace

// Three sizes past the bare traversal's cache cliff (between 3x10^4 and 10^5 nodes).
BENCHMARK(BM_CollectingScan)
    ->ArgName("nodes")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
// A structure type holds at most 4095 members and the declaration dialog 40960 bytes, so the
// sizes stop at 1000 fields.
BENCHMARK(BM_BuildStructType)
    ->RangeMultiplier(10)
    ->Range(10, 1000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
