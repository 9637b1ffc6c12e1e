// Classes from RTTI over growing programs: n classes, each with its typeinfo object, its name
// and a virtual table of two functions of its own, every other class deriving from the one
// before. x_floor is the ratio to the work's floor: one walk that reads every record once and
// makes the same class and table structures directly, member by member.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>

#include "bare_traversal.hpp"
#include "classes/class_store.hpp"
#include "classes/rtti_classes.hpp"
#include "classes/rtti_itanium.hpp"
#include "classes/rtti_sizes.hpp"
#include "kernel/database.hpp"
#include "ui/transcript.hpp"

namespace {

constexpr ea_t TEXT = 0x01000000;
constexpr ea_t DATA = 0x20000000;
constexpr asize_t FUNC_SIZE = 16;
constexpr int SLOTS = 2;
// typeinfo (3 dwords), name (4), table (offset to top, typeinfo, slots).
constexpr ea_t CLASS_BYTES = 4 * (3 + 4 + 2 + SLOTS);

void quiet(const char *, size_t) {}

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

ea_t typeinfo_of(int c) { return DATA + 0x100 + ea_t(c) * CLASS_BYTES; }
ea_t table_of(int c) { return typeinfo_of(c) + 4 * (3 + 4) + 8; }

struct rtti_database {
  explicit rtti_database(int n) {
    new_database();
    ui::set_transcript_sink(quiet);
    add_segm(TEXT, TEXT + ea_t(n * SLOTS) * FUNC_SIZE, ".text", "CODE", SEGPERM_EXEC);
    std::vector<uchar> zeros(0x100 + size_t(n) * CLASS_BYTES, 0);
    add_segm(DATA, DATA + ea_t(zeros.size()), ".data", "DATA", SEGPERM_READ, zeros.data(),
             zeros.size());
    for (int i = 0; i < n * SLOTS; ++i) {
      const ea_t ea = TEXT + ea_t(i) * FUNC_SIZE;
      create_insn_item(ea, FUNC_SIZE);
      add_func(ea, ea + FUNC_SIZE);
    }
    // The runtime's tables for plain and single-inheritance typeinfo objects.
    set_name(DATA, "_ZTVN10__cxxabiv117__class_type_infoE");
    set_name(DATA + 0x40, "_ZTVN10__cxxabiv120__si_class_type_infoE");
    for (int c = 0; c < n; ++c) put_class(c);
    reset_classes();
    open_classes_node();
  }
  ~rtti_database() {
    reset_classes();
    ui::reset_transcript_sink();
    close_database();
  }
  static void put_class(int c) {
    const ea_t ti = typeinfo_of(c), name = ti + 12;
    const bool derived = c % 2 == 1;
    put_long(ti, derived ? DATA + 0x48 : DATA + 8);
    put_long(ti + 4, name);
    if (derived) put_long(ti + 8, typeinfo_of(c - 1));
    char text[16];
    qsnprintf(text, sizeof(text), "%dc%d",
              c < 10      ? 2
              : c < 100   ? 3
              : c < 1000  ? 4
              : c < 10000 ? 5
                          : 6,
              c);
    put_many_bytes(name, text, std::strlen(text) + 1);
    const ea_t table = table_of(c);
    put_long(table - 8, 0);
    put_long(table - 4, ti);
    for (int s = 0; s < SLOTS; ++s) put_long(table + 4 * s, TEXT + ea_t(c * SLOTS + s) * FUNC_SIZE);
  }
};

// The floor: every class's records read once, its structure and its table structure made with
// one member per slot.
void make_directly(int n) {
  for (int c = 0; c < n; ++c) {
    char name[32];
    qsnprintf(name, sizeof(name), "c%d", c);
    uint32 vptr = get_long(typeinfo_of(c));
    benchmark::DoNotOptimize(vptr);
    struc_t *cls = get_struc(add_struc(BADADDR, name));
    add_struc_member(cls, "VT", 0, dwrdflag(), nullptr, 4);
    qsnprintf(name, sizeof(name), "c%d_VT", c);
    struc_t *vt = get_struc(add_struc(BADADDR, name));
    for (int s = 0; s < SLOTS; ++s)
      add_struc_member(vt, nullptr, ea_t(s) * 4, dwrdflag(), nullptr, 4);
  }
}

void BM_ClassesFromRtti(benchmark::State &state) {
  const int n = int(state.range(0));
  double building = 0, floor = 0;
  int classes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      rtti_database db(n);
      auto t0 = clock_type::now();
      make_directly(n);
      floor += seconds_since(t0);
    }
    rtti_database db(n);
    state.ResumeTiming();
    auto t0 = clock_type::now();
    rtti_model_t model;
    read_itanium_rtti(&model);
    find_allocation_sizes(&model);
    classes = build_rtti_classes(model).classes;
    const double run = seconds_since(t0);
    building += run;
    state.SetIterationTime(run);
  }
  if (classes != n) {
    state.SkipWithError("not every generated class was found");
    return;
  }
  state.counters["classes"] = classes;
  state.counters["x_floor"] = building / floor;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_ClassesFromRtti)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
