/*
 * Turns the builder's fields into the lines of a scrolling custom viewer, one place per candidate
 * type, ordered by field index and then candidate index. The viewer's user data is the builder
 * itself, read again on each call, so a place holds only two indices and can go stale when fields
 * change; adjust brings it back into range. Stepping with next and prev walks the candidates of
 * one field before crossing to its neighbour, and generate renders the place reached.
 */
#include "builder/new_struc_place.hpp"

#include <string>

#include "core/place_memory.hpp"

namespace {

constexpr size_t line_size = 1024;
constexpr size_t name_size = 512;
constexpr uint32_t max_indent = 1023;
constexpr int candidate_bits = 5;  // candidates per field reachable through a numeric value: 32

const new_struc_t &builder_of(const void *ud) { return *static_cast<const new_struc_t *>(ud); }

// The closing tag must repeat the colour code that the opening tag set.
std::string error_colored(const std::string &text) {
  std::string s;
  s += COLOR_ON;
  s += char(COLOR_ERROR);
  s += text;
  s += COLOR_OFF;
  s += char(COLOR_ERROR);
  return s;
}

// The width is computed unsigned, so a negative nesting wraps to a huge value and is capped at
// 1023 spaces.
std::string indent_of(int32_t nesting) {
  const uint32_t width = uint32_t(nesting) * 2;
  return std::string(width > max_indent ? max_indent : width, ' ');
}

std::string candidate_line(const new_struc_t &b, uint32_t offset, const scan_info_v2_t &field,
                           const type_record_t &candidate) {
  char name[name_size];
  // Offsets print as signed decimals: 4 gives field_04, while a wrapped 0xFFFFFFFC gives field_-4.
  qsnprintf(name, sizeof(name), "field_%02d", int32_t(offset));
  char type_text[line_size];
  // A type that cannot be printed still gets a line, showing just the field name.
  if (print_type_to_one_line(type_text, sizeof(type_text), candidate.type, name) < 0)
    qstrncpy(type_text, name, sizeof(type_text));
  char digits[16];
  qsnprintf(digits, sizeof(digits), "%08d", int32_t(offset));
  std::string line = indent_of(field.nesting);
  line += int32_t(offset) == b.master_offset ? error_colored(digits) : std::string(digits);
  line += ": ";
  line += type_text;
  if (field.is_array) line += error_colored("[]");
  if (line.size() > line_size - 1) line.resize(line_size - 1);
  return line;
}

}  // namespace

void idaapi new_struc_place_t::print(void *, char *buf, size_t bufsize) const {
  qsnprintf(buf, bufsize, "%d %d", index, sub);
}

// Field 3, candidate 2 gives 3 * 32 + 2 = 98; makeplace splits 98 back into 98 >> 5 = 3 and 98 &
// 31 = 2.
uval_t idaapi new_struc_place_t::touval(void *) const { return uval_t(index) * 32 + uval_t(sub); }

place_t *idaapi new_struc_place_t::clone() const { return qalloc_place_copy(*this); }

void idaapi new_struc_place_t::copyfrom(const place_t *from) {
  const auto *p = static_cast<const new_struc_place_t *>(from);
  lnnum = p->lnnum;
  index = p->index;
  sub = p->sub;
}

place_t *idaapi new_struc_place_t::makeplace(void *, uval_t x, short ln) const {
  // One static place is reused, so the result holds only until the next call; a caller that keeps
  // it must clone it.
  static new_struc_place_t p;
  // An arithmetic shift, so that the value of the "no field" place (-1) makes that place again.
  p.index = int32_t(uint32_t(x)) >> candidate_bits;
  p.sub = int32_t(x & ((1u << candidate_bits) - 1));
  p.lnnum = ln;
  return &p;
}

// In field order, then candidate order: the order of the numeric values, also for candidates
// past the 32nd, which the numeric value cannot tell apart.
int idaapi new_struc_place_t::compare(const place_t *t2) const {
  const auto *p = static_cast<const new_struc_place_t *>(t2);
  if (index != p->index) return index > p->index ? 1 : -1;
  if (sub != p->sub) return sub > p->sub ? 1 : -1;
  return 0;
}

void idaapi new_struc_place_t::adjust(void *ud) {
  const new_struc_t &b = builder_of(ud);
  // The unsigned comparison also catches negative indices, so -1 moves to the last field, or stays
  // -1 when there are no fields. The index must be settled first, because the candidate limit
  // below depends on it.
  if (uint32_t(index) >= uint32_t(b.field_count())) index = b.field_count() - 1;
  const int count = b.type_count(index);
  if (uint32_t(sub) >= uint32_t(count)) sub = count - 1;
}

bool idaapi new_struc_place_t::prev(void *ud) {
  if (index == -1 || (index == 0 && sub == 0)) return false;
  if (sub > 0) {
    --sub;
  } else {
    --index;
    // Counted after the index has moved, so the place lands on the last candidate of the previous
    // field.
    sub = builder_of(ud).type_count(index) - 1;
  }
  return true;
}

// From the "no field" place (-1) the next place is the first field's first candidate.
bool idaapi new_struc_place_t::next(void *ud) {
  const new_struc_t &b = builder_of(ud);
  if (index >= b.field_count()) return false;
  if (++sub >= b.type_count(index)) {
    ++index;
    sub = 0;
  }
  // Stepping off the last candidate returns false but leaves index equal to the field count, a
  // position that ending also accepts as the end.
  return index < b.field_count();
}

bool idaapi new_struc_place_t::beginning(void *) const {
  return index == -1 || (index == 0 && sub == 0);
}

bool idaapi new_struc_place_t::ending(void *ud) const {
  const new_struc_t &b = builder_of(ud);
  if (index == -1 || index + 1 > b.field_count()) return true;
  return index == b.field_count() - 1 && sub == b.type_count(index) - 1;
}

int idaapi new_struc_place_t::generate(void *ud, char *lines[], int maxsize, int *default_lnnum,
                                       color_t *, bgcolor_t *bg_color) const {
  const new_struc_t &b = builder_of(ud);
  if (b.is_empty() || maxsize <= 0) return 0;
  auto it = b.field_by_index(index);
  if (it == b.fields.end()) return 0;
  const auto &[offset, field] = *it;
  if (sub < 0 || size_t(sub) >= field.types.size()) return 0;
  const type_record_t &candidate = field.types[sub];
  int n = 0;
  // Each line is a separate heap copy, which the viewer host frees.
  lines[n++] = qstrdup(candidate_line(b, offset, field, candidate).c_str());
  // Disabled takes precedence: a disabled candidate stays grey even while its field has a
  // conflict.
  if (bg_color != nullptr)
    *bg_color = !candidate.enabled                 ? disabled_bgcolor
                : new_struc_t::has_conflict(field) ? conflict_bgcolor
                                                   : plain_bgcolor;
  if (size_t(sub) + 1 == field.types.size()) {
    const std::string indent = indent_of(field.nesting);
    // Several scan bases can share the same highest offset, and each gets its own marker line
    // while maxsize allows.
    for (const auto &[base, highest] : b.last_accessed) {
      if (highest != offset) continue;
      if (n >= maxsize) break;  // the host allows no more lines
      char line[line_size];
      qsnprintf(line, sizeof(line),
                "%s%08d: -------------- last accessed offset from scan %08d  ----------",
                indent.c_str(), int32_t(offset), int32_t(base));
      lines[n++] = qstrdup(line);
    }
  }
  if (default_lnnum != nullptr) *default_lnnum = 0;
  return n;
}
