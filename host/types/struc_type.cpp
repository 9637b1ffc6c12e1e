// The local type of a listed structure, made from its members: each member's own type, or
// what its data flags say (bytes, words, dwords, an embedded structure by name), gaps as
// byte arrays, and the bytes after the last member up to the structure's size (its declared
// trailing padding) as a trailing gap when alignment does not give them. The type is laid out
// as the compiler would when that gives the structure's offsets and size exactly, and packed
// otherwise: the structure's layout is the truth.
#include <algorithm>

#include "struct.hpp"
#include "types/resolve.hpp"

namespace {

tnode_t byte_array(asize_t count) {
  tnode_t arr;
  arr.kind = tnode_t::ARRAY;
  arr.byte = BT_ARRAY | BTMT_NONBASED;
  arr.count = count;
  arr.sub.push_back(make_base(BT_UNK_BYTE));
  return arr;
}

tnode_t array_of(const tnode_t &element, asize_t count) {
  tnode_t arr;
  arr.kind = tnode_t::ARRAY;
  arr.byte = BT_ARRAY | BTMT_NONBASED;
  arr.count = count;
  arr.sub.push_back(element);
  return arr;
}

uint64 type_size(const tnode_t &node) {
  layout_t l;
  return node_layout(nullptr, node, &l) ? l.size : 0;
}

// A member without a type of its own: an embedded structure by name, else the data unit of
// its flags, repeated over its size.
tnode_t untyped_member(const member_t &m, asize_t size) {
  if (isStruct(m.flag)) {
    opinfo_t oi;
    qstring sname = retrieve_member_info(&m, &oi) ? get_struc_name(oi.tid) : qstring();
    asize_t ssize = sname.empty() ? 0 : get_struc_size(oi.tid);
    tnode_t ref = make_ref(BTF_TYPEDEF, sname);
    // An array of structures keeps their type only when its stride is theirs.
    if (!sname.empty() && ssize != 0 && size % ssize == 0 && type_size(ref) == ssize)
      return size == ssize ? ref : array_of(ref, size / ssize);
    return byte_array(size);
  }
  type_t unit_type = BT_UNK_BYTE;
  asize_t unit = 1;
  if (isWord(m.flag))
    unit_type = BT_UNK_WORD, unit = 2;
  else if (isDwrd(m.flag))
    unit_type = BT_UNK_DWORD, unit = 4;
  else if (isQwrd(m.flag))
    unit_type = BT_UNK_QWORD, unit = 8;
  if (size % unit != 0) return byte_array(size);
  tnode_t base = make_base(unit_type);
  return size == unit ? base : array_of(base, size / unit);
}

// The member's own type, or the structure it embeds. An embedded structure edited since it was
// embedded may be shorter than its member's type: the type is kept when the bytes it takes
// beyond the member are free up to the next member (`room`).
// *covered: the bytes the chosen type takes.
tnode_t member_node(const member_t &m, asize_t size, uint64 room, uint64 *covered) {
  tnode_t node;
  bool have = false;
  qvector<uchar> mt, mf;
  if (get_member_tinfo(&m, &mt, &mf) && !mt.empty()) {
    qtype t(mt.begin(), mt.end());
    qtype f(mf.begin(), mf.end());
    have = decode_type(t.c_str(), f.c_str(), &node);
  }
  if (have) {
    uint64 n = type_size(node);
    if (n == size || (n > size && n <= room && isStruct(m.flag))) {
      *covered = n;
      return node;
    }
  }
  *covered = size;
  return untyped_member(m, size);
}

// True when the compiler's layout of `udt` puts every member at `offsets` and ends at `size`.
bool lays_out_as(const tnode_t &udt, const std::vector<uint64> &offsets, uint64 size) {
  std::vector<uint64> natural;
  layout_t l;
  return udt_layout(nullptr, udt, &natural, &l) && natural == offsets && l.size == size;
}

}  // namespace

void make_struc_type(tid_t id, qtype *type, qtype *fields) {
  type->clear();
  fields->clear();
  const struc_t *s = get_struc(id);
  qstring name = get_struc_name(id);
  bool is_union = s != nullptr && s->is_union();
  if (s == nullptr || (s->memqty == 0 && (is_union || get_struc_size(s) == 0))) {
    *type = make_struct_ref(name.c_str(), is_union);
    return;
  }
  // Members with the gaps between them; a gap the compiler's alignment leaves anyway needs
  // no member of its own.
  tnode_t members, with_gaps;
  members.kind = with_gaps.kind = tnode_t::UDT;
  members.byte = with_gaps.byte = is_union ? BTF_UNION : BTF_STRUCT;
  std::vector<uint64> offsets, gapped_offsets;
  ea_t next = 0;
  for (size_t i = 0; i < s->memqty; ++i) {
    const member_t &m = s->members[i];
    ea_t soff = is_union ? 0 : m.soff;
    asize_t size = is_union ? m.eoff : m.eoff - m.soff;
    if (soff > next) {
      with_gaps.names.push_back(qformat("gap%X", next));
      with_gaps.sub.push_back(byte_array(soff - next));
      gapped_offsets.push_back(next);
    }
    // The structure's size stays the type's: only bytes up to the next member are free.
    uint64 room = is_union            ? get_struc_size(s)
                  : i + 1 < s->memqty ? s->members[i + 1].soff - soff
                                      : size;
    uint64 covered = size;
    tnode_t node = member_node(m, size, room, &covered);
    for (tnode_t *udt : {&members, &with_gaps}) {
      udt->names.push_back(get_member_name(m.id));
      udt->sub.push_back(node);
    }
    offsets.push_back(soff);
    gapped_offsets.push_back(soff);
    next = ea_t(std::max<uint64>(next, soff + covered));
  }
  asize_t total = get_struc_size(s);
  tnode_t udt;
  if (s->memqty != 0 && lays_out_as(members, offsets, total)) {
    udt = std::move(members);  // the database's packing
  } else {
    udt = std::move(with_gaps);
    if (!is_union && total > next) {
      udt.names.push_back(qformat("gap%X", next));
      udt.sub.push_back(byte_array(total - next));
      gapped_offsets.push_back(next);
    }
    if (!lays_out_as(udt, gapped_offsets, total)) udt.count = 1;  // pack(1): the offsets are exact
  }
  if (!encode_type(udt, type, fields)) {
    type->clear();
    fields->clear();
    *type = make_struct_ref(name.c_str(), is_union);
  }
}
