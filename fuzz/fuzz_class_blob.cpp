// Fuzz target of the class record's blob reader: any bytes either read as a record whose blob
// is exactly those bytes again, or as no record, leaving the record given untouched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "classes/class_blob.hpp"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  class_info_t ci;
  ci.tid = 0xFF000001;
  ci.functions = {0x401000};
  if (!decode_class_blob(data, size, &ci)) {
    check(ci.vtable == BADADDR && ci.reserved == 0 && ci.parents.empty() &&
          ci.functions == qvector<ea_t>{0x401000});
    return 0;
  }
  check(ci.tid == 0xFF000001);
  class_blob_t again;
  check(encode_class_blob(ci, &again));
  check(again.size() == size && std::equal(again.begin(), again.end(), data));
  return 0;
}
