// Fuzz target of the plug-in's passes over whatever ctree the decompiler builds: any
// pseudocode text that decompiles goes through the negative-offset casts when built and the
// zero conversion when final, and prints; nothing crashes, leaks or overruns. The text may
// call a second function whose prototype takes a structure pointer, so calls, pointer
// arguments and structure accesses all occur, and the structure is embedded in another, so
// subtractions from a pointer to it find a container.
#include <cstdint>
#include <string>

#include "analysis/negative_casts.hpp"
#include "analysis/zero_conversion.hpp"
#include "core/sdk.hpp"
#include "fuzz/replay.hpp"
#include "fuzz/replay_text.hpp"
#include "kernel/database.hpp"

namespace {

constexpr ea_t fuzzed = 0x1000, callee = 0x1010;

void build_database() {
  new_database();
  add_segm(0x1000, 0x2000, ".text", "CODE", 7);
  add_func(fuzzed, fuzzed + 0x10);
  set_name(fuzzed, "f");
  add_func(callee, callee + 0x10);
  set_name(callee, "use");
  parse_decls(idati,
              "struct S { int a; char b; struct S *next; };"
              "struct Outer { int o; struct S s; struct S twice[2]; };",
              PT_SIL);
  import_type(idati, -1, "S");
  import_type(idati, -1, "Outer");
  qstring name;
  qtype type, fields;
  if (parse_decl(idati, "int __cdecl use(struct S *a1, int a2);", &name, &type, &fields, PT_SIL))
    apply_tinfo(idati, callee, type.c_str(), fields.c_str(), TINFO_DEFINITE);
}

int idaapi run_negative_casts(void *, hexrays_event_t event, va_list va) {
  if (event != hxe_maturity) return 0;
  cfunc_t *func = va_arg(va, cfunc_t *);
  if (ctree_maturity_t(va_arg(va, int)) == CMAT_BUILT) convert_negative_offset_casts(func);
  return 0;
}

// Decompiles the text as the fuzzed function's pseudocode and runs the passes: the printed
// function, or the failure.
std::string converted(const uint8_t *data, size_t size) {
  db().pseudocode[fuzzed] = qstring((const char *)data, size);
  hexrays_failure_t hf;
  cfuncptr_t f = decompile(get_func(fuzzed), &hf);
  if (f == nullptr) return "failed: " + std::string(hf.str.c_str());
  convert_zeroes(f.get());
  return text_for_replay(f->get_pseudocode());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready =
      (build_database(), install_hexrays_callback(run_negative_casts, nullptr), true);
  (void)ready;
  std::string first = converted(data, size);
  if (replay_each_input()) check_same_replay("fuzz_plugin_passes", first, converted(data, size));
  return 0;
}
