// The class store's work over growing databases: "Import from Structures" over every
// structure, the Classes view drawn whole, the scan for the functions that take a class, and a
// class record's blob written and read back. Each figure is also given against a bare walk over the same structures,
// functions or list (x_bare), which stays flat while the work is linear.
#include <benchmark/benchmark.h>

#include <memory>

#include "bare_traversal.hpp"
#include "classes/class_blob.hpp"
#include "classes/class_commands.hpp"
#include "classes/class_place.hpp"
#include "classes/class_store.hpp"
#include "core/helpers.hpp"
#include "core/place_memory.hpp"
#include "core/struct_lookup.hpp"
#include "kernel/database.hpp"
#include "prototype_scan.hpp"
#include "ui/transcript.hpp"

namespace {

constexpr ea_t TEXT = 0x01000000;
constexpr ea_t DATA = 0x20000000;
constexpr asize_t FUNC_SIZE = 16;
constexpr int SLOTS_PER_TABLE = 3;

void quiet(const char *, size_t) {}

// A database of `nclasses` class structures "cN", each with its member VT pointing to its
// table structure "cN_VT", bound to a labelled table of three functions of its own.
struct class_database {
  explicit class_database(int nclasses) {
    new_database();
    ui::set_transcript_sink(quiet);
    const int nfuncs = nclasses * SLOTS_PER_TABLE;
    add_segm(TEXT, TEXT + ea_t(nfuncs) * FUNC_SIZE, ".text", "CODE", SEGPERM_EXEC);
    add_segm(DATA, DATA + ea_t(nfuncs) * 4, ".data", "DATA", SEGPERM_READ | SEGPERM_WRITE);
    for (int i = 0; i < nfuncs; ++i) {
      ea_t ea = TEXT + ea_t(i) * FUNC_SIZE;
      create_insn_item(ea, FUNC_SIZE);
      add_func(ea, ea + FUNC_SIZE);
    }
    for (int c = 0; c < nclasses; ++c) add_class_structures(c);
    reset_classes();
    open_classes_node();
  }
  ~class_database() {
    reset_classes();
    ui::reset_transcript_sink();
    close_database();
  }

  static void add_class_structures(int c) {
    const ea_t table = DATA + ea_t(c) * SLOTS_PER_TABLE * 4;
    for (int s = 0; s < SLOTS_PER_TABLE; ++s) {
      put_long(table + 4 * s, TEXT + ea_t(c * SLOTS_PER_TABLE + s) * FUNC_SIZE);
      doDwrd(table + 4 * s, 4);
    }
    const qstring name = qformat("c%d", c), vt_name = name + "_VT";
    set_name(table, (vt_name + "_").c_str());
    tid_t vt = add_struc(BADADDR, vt_name.c_str());
    add_struc_member(get_struc(vt), nullptr, 0, dwrdflag(), nullptr, 4);
    set_struc_cmt(vt, qformat("@0x%X", table).c_str(), true);
    struc_t *sptr = get_struc(add_struc(BADADDR, name.c_str()));
    add_struc_member(sptr, "VT", 0, dwrdflag(), nullptr, 4);
    typestring ptr = make_pointer(numbered_type_ref(vt_name.c_str()));
    set_member_tinfo(idati, sptr, get_member(sptr, 0), 0, ptr.u_str(), nullptr,
                     SET_MEMTI_MAY_DESTROY);
  }
};

// The yardstick of the import: every structure visited and its first member's name read.
double bare_structure_walk_seconds() {
  auto t0 = clock_type::now();
  size_t named = 0;
  for (uval_t idx = get_first_struc_idx(); idx != BADADDR; idx = get_next_struc_idx(idx)) {
    struc_t *sptr = get_struc(get_struc_by_idx(idx));
    char name[512];
    if (sptr != nullptr && sptr->memqty > 0 &&
        get_member_name(sptr->members[0].id, name, sizeof(name)) > 0)
      ++named;
  }
  benchmark::DoNotOptimize(named);
  return seconds_since(t0);
}

// The first import, outside the timing, makes the classes; the timed imports visit them again
// (the command is meant to be run again as the database grows). The cache holds the records
// of the first 1280 classes only, so past that the import only confirms the classes exist.
void BM_ImportFromStructures(benchmark::State &state) {
  const int nclasses = int(state.range(0));
  class_database db(nclasses);
  import_from_structures();
  double importing = 0, bare = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    import_from_structures();
    const double t = seconds_since(t0);
    importing += t;
    state.SetIterationTime(t);
    bare += bare_structure_walk_seconds();
  }
  state.counters["structures"] = double(get_struc_qty());
  state.counters["classes"] = double(class_count());
  state.counters["x_bare"] = importing / bare;
  state.SetComplexityN(state.range(0));
}

// Every line of the Classes view generated, as the host draws it: from the first place,
// generate and step on until the place ends. The yardstick visits the same records and the
// names of their functions.
size_t draw_classes_view() {
  owned_place<place_t> p(class_place_t(0, class_line_section, 0).clone());
  size_t lines = 0;
  for (;;) {
    char *text[1] = {};
    int lnnum = 0;
    color_t prefix = 0;
    bgcolor_t bg = DEFCOLOR;
    lines += size_t(p->generate(nullptr, text, 1, &lnnum, &prefix, &bg));
    qfree(text[0]);
    if (p->ending(nullptr) || !p->next(nullptr)) break;
  }
  return lines;
}

double bare_class_walk_seconds() {
  auto t0 = clock_type::now();
  size_t named = 0;
  for (uval_t i = first_class_index(); i != uval_t(-1); i = next_class_index(i)) {
    const class_info_t *ci = find_class(class_struc_at(i));
    if (ci == nullptr) break;
    char name[1024];
    for (ea_t f : ci->functions)
      if (get_name(BADADDR, f, name, sizeof(name)) != nullptr) ++named;
  }
  benchmark::DoNotOptimize(named);
  return seconds_since(t0);
}

constexpr int functions_per_class = 100;

void BM_DrawClassesView(benchmark::State &state) {
  const int nclasses = int(state.range(0));
  const int nfuncs = nclasses * functions_per_class;
  new_database();
  ui::set_transcript_sink(quiet);
  add_segm(TEXT, TEXT + ea_t(nfuncs) * FUNC_SIZE, ".text", "CODE", SEGPERM_EXEC);
  for (int i = 0; i < nfuncs; ++i) {
    ea_t ea = TEXT + ea_t(i) * FUNC_SIZE;
    create_insn_item(ea, FUNC_SIZE);
    add_func(ea, ea + FUNC_SIZE);
  }
  reset_classes();
  open_classes_node();
  for (int c = 0; c < nclasses; ++c) {
    tid_t id = add_struc(BADADDR, qformat("c%d", c).c_str());
    add_class(id);
    class_info_t *ci = find_class(id);
    for (int k = 0; k < functions_per_class; ++k)
      ci->functions.push_back(TEXT + ea_t(c * functions_per_class + k) * FUNC_SIZE);
    save_class(ci);
  }
  double drawing = 0, bare = 0;
  size_t lines = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    lines = draw_classes_view();
    const double t = seconds_since(t0);
    drawing += t;
    state.SetIterationTime(t);
    bare += bare_class_walk_seconds();
  }
  state.counters["lines"] = double(lines);
  state.counters["x_bare"] = drawing / bare;
  state.SetComplexityN(state.range(0));
  reset_classes();
  ui::reset_transcript_sink();
  close_database();
}

// The scan for functions taking a structure, on the database and against the walk that
// bench_lookups times it on: every function's prototype read and taken apart.
void BM_FunctionsTakingStruct(benchmark::State &state) {
  const tid_t goal = prototype_scan::build_functions(int(state.range(0)));
  ui::set_transcript_sink(quiet);
  size_t found = 0;
  const double ratio = time_against_yardstick(
      state, [&] { found = functions_taking_struct(goal).size(); },
      [] { benchmark::DoNotOptimize(prototype_scan::walk_prototypes()); });
  ui::reset_transcript_sink();
  close_database();
  state.counters["found"] = double(found);
  state.counters["x_bare"] = ratio;
  state.SetComplexityN(state.range(0));
}

// A record with n functions, stored and read back, against copying its list.
void BM_ClassBlob(benchmark::State &state) {
  const size_t n = size_t(state.range(0));
  class_info_t ci;
  ci.vtable = DATA;
  for (size_t i = 0; i < n; ++i) ci.functions.push_back(TEXT + ea_t(i * 37 % n) * FUNC_SIZE);
  double coding = 0, bare = 0;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    class_blob_t blob;
    encode_class_blob(ci, &blob);
    class_info_t back;
    if (!decode_class_blob(blob.data(), blob.size(), &back)) state.SkipWithError("no record");
    const double t = seconds_since(t0);
    coding += t;
    state.SetIterationTime(t);
    auto b0 = clock_type::now();
    qvector<ea_t> copy = ci.functions;
    benchmark::DoNotOptimize(copy.data());
    bare += seconds_since(b0);
  }
  state.counters["x_bare"] = coding / bare;
  state.SetComplexityN(state.range(0));
}

}  // namespace

// 30000 puts a third size past the yardstick's cache cliff (between 1000 and 10000).
BENCHMARK(BM_ImportFromStructures)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
// Up to the 1280 classes the cache holds, 100 functions each.
BENCHMARK(BM_DrawClassesView)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(int(classes_cache_capacity))
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FunctionsTakingStruct)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassBlob)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(int(max_class_list_entries))
    ->UseManualTime()
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
