// Fuzz target of the pseudocode parser and the decompiling pipeline: any text either fails
// with a message naming its position or decompiles and prints; nothing crashes, leaks or
// overruns.
#include <cstdint>
#include <memory>
#include <string>

#include "decompiler/decompiler_host.hpp"
#include "fuzz/replay.hpp"
#include "fuzz/replay_text.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "segment.hpp"

namespace {

// Decompiles the text as the function's pseudocode: the printed function, or the failure.
std::string decompiled(const uint8_t *data, size_t size) {
  db().pseudocode[0x1000] = qstring((const char *)data, size);
  hexrays_failure_t hf;
  cfuncptr_t f = decompile(get_func(0x1000), &hf);
  if (f == nullptr) return "failed: " + std::string(hf.str.c_str());
  return text_for_replay(f->get_pseudocode());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    new_database();
    add_segm(0x1000, 0x2000, ".text", "CODE", 7);
    add_func(0x1000, 0x1010);
    set_name(0x1000, "f");
    parse_decls(idati, "struct S { int a; char b; struct S *next; };", PT_SIL);
    return true;
  }();
  (void)ready;
  std::string first = decompiled(data, size);
  if (replay_each_input()) check_same_replay("fuzz_pseudocode", first, decompiled(data, size));
  return 0;
}
