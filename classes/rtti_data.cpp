/*
 * Copies the database's segments into runs of little-endian dwords and tests single values as
 * dwords, strings, function starts or mangled type names. The image is filled once, in its
 * constructor, so later walks see the bytes as they were then. The single reads query the database
 * on each call and report failure through their result.
 */
#include "classes/rtti_data.hpp"

#include <cctype>
#include <vector>

namespace {

constexpr char typeinfo_name_prefix[] = "typeinfo name for ";

}  // namespace

dword_image_t::dword_image_t() {
  std::vector<uchar> bytes;
  for (int n = 0, qty = get_segm_qty(); n < qty; ++n) {
    const segment_t *seg = getnseg(n);
    if (seg == nullptr || seg->endEA <= seg->startEA) continue;
    // Rounds up to a multiple of four: 0x1001 becomes 0x1004, 0x1000 stays.
    const ea_t start = (seg->startEA + 3) & ~ea_t(3);
    if (start >= seg->endEA || seg->endEA - start < 4) continue;
    // A segment without initialised bytes (bss, or code not loaded) holds no records; its
    // first byte tells without reading the rest.
    if (!hasValue(getFlags(start))) continue;
    bytes.resize(seg->endEA - start);
    if (!get_many_bytes(start, bytes.data(), ssize_t(bytes.size()))) continue;
    run_t run;
    run.start = start;
    // One to three bytes left at the end make no dword and are dropped.
    run.values.resize(bytes.size() / 4);
    for (size_t i = 0; i < run.values.size(); ++i) {
      const uchar *b = &bytes[4 * i];
      run.values[i] = uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
    }
    runs_.push_back(std::move(run));
  }
}

bool for_each_dword(const std::function<bool(ea_t ea, uint32 value)> &visit) {
  return dword_image_t().for_each(visit);
}

bool read_dword(ea_t ea, uint32 *value) {
  uchar b[4];
  // The bound keeps ea + 3 from wrapping past the address space.
  if (ea > BADADDR - 4 || !get_many_bytes(ea, b, sizeof(b))) return false;
  *value = uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
  return true;
}

bool read_c_string(ea_t ea, size_t max_len, qstring *out) {
  out->clear();
  // One pass more than max_len, so that a string of exactly max_len characters still reaches its
  // NUL.
  for (size_t i = 0; i <= max_len; ++i) {
    uchar c = 0;
    if (ea + i < ea || !get_many_bytes(ea + ea_t(i), &c, 1)) return false;
    if (c == 0) return !out->empty();
    if (c < ' ' || c >= 0x7F) return false;
    out->push_back(char(c));
  }
  return false;
}

bool points_to_function(uint32 value) {
  // get_func also finds a function from an address in its middle, hence the comparison with its
  // start.
  const func_t *pfn = get_func(value);
  return pfn != nullptr && pfn->startEA == value;
}

bool demangle_type_name(const char *mangled, qstring *out) {
  if (mangled == nullptr || *mangled == '\0') return false;
  // "3one" becomes "_ZTS3one", which demangles to "typeinfo name for one"; cutting the prefix
  // leaves "one".
  const qstring symbol = qstring("_ZTS") + mangled;
  const qstring text = demangle_name(symbol.c_str(), 0);
  const size_t prefix_len = sizeof(typeinfo_name_prefix) - 1;
  if (text.length() <= prefix_len || text.find(typeinfo_name_prefix) != 0) return false;
  *out = text.substr(prefix_len);
  return true;
}
