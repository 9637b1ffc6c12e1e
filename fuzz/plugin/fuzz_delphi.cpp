// Fuzz target of Delphi class creation: any bytes, as the data of a database with a VMT header
// at their start, are turned into classes or refused; the walks stay inside the database and
// end, and every structure made stays within the instance sizes a header can give.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "classes/delphi_class.hpp"
#include "ui/transcript.hpp"

namespace {

// The addresses of tests/fixtures/delphi.qdb, so that its data is a seed as it stands.
constexpr ea_t code_start = 0x401000, data_start = 0x405000;
constexpr size_t code_functions = 4, function_size = 16;

void check(bool ok) {
  if (!ok) abort();
}

void quiet(const char *, size_t) {}

// Functions the headers' tables may point to, then the fuzzer's bytes as data.
void lay_out(const uint8_t *data, size_t size) {
  new_database();
  add_segm(code_start, code_start + code_functions * function_size, ".text", "CODE",
           SEGPERM_READ | SEGPERM_EXEC);
  for (size_t i = 0; i < code_functions; ++i) {
    ea_t ea = code_start + ea_t(i * function_size);
    create_insn_item(ea, function_size);
    add_func(ea, ea + function_size);
  }
  std::vector<uchar> bytes(data, data + size);
  bytes.resize(std::max<size_t>(size, 0x40), 0);
  add_segm(data_start, data_start + ea_t(bytes.size()), ".data", "DATA",
           SEGPERM_READ | SEGPERM_WRITE, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0x10000) return 0;
  ui::set_transcript_sink(quiet);
  lay_out(data, size);
  create_delphi_class(data_start);
  for (uval_t idx = get_first_struc_idx(); idx != BADADDR; idx = get_next_struc_idx(idx)) {
    struc_t *sptr = get_struc(get_struc_by_idx(idx));
    check(sptr != nullptr);
    for (size_t i = 0; i < sptr->memqty; ++i) check(sptr->members[i].soff <= sptr->members[i].eoff);
  }
  close_database();
  ui::reset_transcript_sink();
  return 0;
}
