#include "builder/struct_layout.hpp"

namespace {

// The next field after `it` within the range that has a type to give a member.
field_iter_t next_typed_field(field_iter_t it, field_iter_t end) {
  for (++it; it != end; ++it)
    if (new_struc_t::chosen_type(it->second, nullptr)) return it;
  return end;
}

uint32_t log2_of(uint32_t a) {
  uint32_t n = 0;
  while (a > 1) {
    a >>= 1;
    ++n;
  }
  return n;
}

// An indexed access marks the field as an array: its elements reach up to the next member.
typestring array_up_to_next(field_iter_t it, field_iter_t end, const typestring &element) {
  field_iter_t next = next_typed_field(it, end);
  const size_t size = element.size();
  if (next == end || size == 0 || size == BADSIZE) return element;
  const uint32_t count = uint32_t(next->first - it->first) / uint32_t(size);
  // Closer than one element: no array fits, the field stays one element.
  return count == 0 ? element : make_array(element, int(count));
}

}  // namespace

void layout_fields(field_iter_t first, field_iter_t end, uint32_t base, uint32_t default_align,
                   strtype_info_t *desc) {
  desc->clear();
  uint32_t align = default_align != 0 ? default_align : 1;
  uint64 next_free = 0;  // absolute offset: the end of the last member
  for (field_iter_t it = first; it != end; ++it) {
    if (it->first < next_free) continue;  // starts inside the previous member
    typestring type;
    if (!new_struc_t::chosen_type(it->second, &type)) continue;
    if (it->second.is_array) type = array_up_to_next(it, end, type);
    const size_t size = type.size();
    if (size == BADSIZE) continue;  // a type without a size cannot be laid out
    udt_member_t m;
    m.offset = uint32_t(it->first - base);
    while (align != 0 && m.offset % align != 0) align /= 2;
    m.type = type;
    m.size = size;
    m.name = create_field_name(type, uval_t(m.offset));
    m.fields = create_field_placeholders(type);
    next_free = m.offset + m.size + base;
    desc->push_back(m);
  }
  desc->basetype = BTF_STRUCT;
  const uint32_t code = align < default_align ? log2_of(align) + 1 : 0;
  desc->N = make_member_count(uint32(desc->size()), code);
}

bool fill_gaps(strtype_info_t *desc) {
  strtype_info_t filled;
  filled.basetype = desc->basetype;
  uint64 expected = 0;
  for (const udt_member_t &m : *desc) {
    if (m.offset < expected) return false;
    if (m.offset > expected) {
      udt_member_t gap;
      gap.offset = expected;
      gap.size = m.offset - expected;
      gap.name = qformat("f%X", uint32_t(expected));
      gap.type = make_array(typestring(qtype(1, BTF_BYTE)), int(gap.size));
      filled.push_back(gap);
    }
    filled.push_back(m);
    expected = m.offset + m.size;
  }
  filled.N = make_member_count(uint32(filled.size()), align_code_of(desc->N));
  *desc = std::move(filled);
  return true;
}
