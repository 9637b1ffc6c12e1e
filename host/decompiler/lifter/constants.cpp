// Addresses in instructions. Small numbers never count as addresses: a segment starting at
// 0 would otherwise turn every count and flag into a name.
#include "decompiler/lifter/constants.hpp"

#include "bytes.hpp"
#include "funcs.hpp"
#include "name.hpp"
#include "segment.hpp"

namespace lifter {

namespace {

// Turns raw 32-bit values into the expressions shown for them. constant_value filters by range and
// segment, then address_constant picks a function name, a string literal or &name, in that order,
// and otherwise leaves a number. The other two entry points also set the item's width on &name
// results.
bool plausible_address(uint32 v) { return v >= 0x10000 && getseg(v) != nullptr; }

}  // namespace

// The spelling of an address of the database: its function's name, a string, &name.
eptr address_constant(uint32 v);

std::string c_string_literal(ea_t ea) {
  flags_t f = getFlags(ea);
  if (isCode(f)) return "";
  std::string s = "\"";
  size_t n = 0;
  for (;; ++n, ++ea) {
    // The longest accepted string has 1024 characters; a longer one, or one running into bytes the
    // database lacks, gives an empty result rather than a cut literal.
    if (n > 1024 || !isEnabled(ea)) return "";
    uchar c = get_byte(ea);
    if (c == 0) break;
    if (c == '\n')
      s += "\\n";
    else if (c == '\t')
      s += "\\t";
    else if (c == '\r')
      s += "\\r";
    else if (c == '"')
      s += "\\\"";
    else if (c == '\\')
      s += "\\\\";
    else if (c >= 0x20 && c < 0x7F)
      s += char(c);
    else
      return "";
  }
  if (n == 0) return "";
  return s + "\"";
}

eptr constant_value(uint32 v) {
  if (!plausible_address(v)) return num(v);
  return address_constant(v);
}

eptr spelled_address(const eptr &e) {
  if (e->k != ek::num || !e->is_address || !e->text.empty() || getseg(ea_t(e->v)) == nullptr)
    return e;
  eptr s = address_constant(uint32(e->v));
  // With no spelling found, the original node goes back, keeping its other fields.
  if (s->text.empty()) return e;
  if (s->text[0] != '&') return s;
  expr named = *s;
  named.width = int(get_item_size(ea_t(e->v)));
  return std::make_shared<const expr>(named);
}

eptr address_constant(uint32 v) {
  func_t *f = get_func(v);
  if (f != nullptr && f->startEA == v) {
    qstring n = get_name_str(v);
    if (!n.empty()) return spelled(v, n);
  }
  if (isASCII(getFlags(v)) || (!isCode(getFlags(v)) && get_name_str(v).empty())) {
    std::string lit = c_string_literal(v);
    // The size counts both quotes, so "a" (3) is refused and "ab" (4) passes.
    if (lit.size() > 3) return spelled(v, lit);
  }
  qstring n = get_name_str(v);
  // An address inside an item stays a number.
  if (n.empty() || !isHead(getFlags(v))) return num(v);
  return spelled(v, "&" + n);
}

eptr global_address(ea_t ea) {
  qstring n = plausible_address(ea) && isHead(getFlags(ea)) ? get_name_str(ea) : qstring();
  if (n.empty()) return num(ea);
  expr e;
  e.k = ek::num;
  e.v = int32_t(ea);
  e.text = "&" + n;
  e.width = int(get_item_size(ea));
  return std::make_shared<const expr>(e);
}

}  // namespace lifter
