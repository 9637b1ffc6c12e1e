// Resolving names to types of the local type library (structures through their mirrors) and
// computing sizes, alignment and member offsets as the compiler lays structures out.
#include "types/resolve.hpp"

#include "ida.hpp"
#include "struct.hpp"

namespace {

// Bounds both the chain of names in resolve_node and the recursion of layout, where arrays and
// members count as levels too, because a structure can come back to itself through a member.
constexpr int max_resolve_depth = 64;

}  // namespace

uint32 base_type_size(type_t byte) {
  type_t b = byte & (TYPE_BASE_MASK | TYPE_FLAGS_MASK);
  switch (b & TYPE_BASE_MASK) {
    case BT_UNK:
    case BT_VOID:
      switch (b) {
        case BT_UNK_BYTE:
          return 1;
        case BT_UNK_WORD:
          return 2;
        case BT_UNK_DWORD:
          return 4;
        case BT_UNK_QWORD:
          return 8;
        case BT_UNK_OWORD:
          return 16;
        default:
          return 0;
      }
    case BT_INT8:
      return 1;
    case BT_INT16:
      // Short, int and bool take the size set for the database's compiler; a size of 0 means unset
      // and gives the usual one.
      return inf.cc.size_s != 0 ? inf.cc.size_s : 2;
    case BT_INT32:
      return 4;
    case BT_INT64:
      return 8;
    case BT_INT128:
      return 16;
    case BT_INT:
      return inf.cc.size_i != 0 ? inf.cc.size_i : 4;
    case BT_BOOL:
      switch (b & TYPE_FLAGS_MASK) {
        case BTMT_BOOL1:
          return 1;
        case BTMT_BOOL2:
          return 2;
        case BTMT_BOOL4:
          return 4;
        default:
          return inf.cc.size_b != 0 ? inf.cc.size_b : 1;
      }
    case BT_FLOAT:
      switch (b & TYPE_FLAGS_MASK) {
        case BTMT_FLOAT:
          return 4;
        case BTMT_DOUBLE:
          return 8;
        case BTMT_LNGDBL:
          return 8;
        default:
          return 10;  // _TBYTE
      }
    default:
      return 0;
  }
}

namespace {

bool layout(const til_t *til, const tnode_t &node, layout_t *out, int depth);

// Places each member at the next multiple of its alignment. A char and an int with natural packing
// get offsets 0 and (1 + 3) / 4 * 4 = 4, size 8; with code 1 they get 0 and 1, size 5. Offsets are
// appended, so the vector must start empty.
bool udt_layout_at(const til_t *til, const tnode_t &udt, std::vector<uint64> *offsets,
                   layout_t *out, int depth) {
  uint32 pack = pack_of_align_code(udt.count);
  uint64 end = 0;
  uint32 align = 1;
  for (const tnode_t &m : udt.sub) {
    layout_t ml;
    if (!layout(til, m, &ml, depth + 1)) return false;
    // Packing can only lower an alignment. The result is never 0, since each successful layout
    // reports at least 1, so the divisions below are sound.
    uint32 a = pack != 0 && ml.align > pack ? pack : ml.align;
    if (a > align) align = a;
    if (udt.is_union()) {
      if (offsets != nullptr) offsets->push_back(0);
      if (ml.size > end) end = ml.size;
    } else {
      uint64 off = (end + a - 1) / a * a;
      if (offsets != nullptr) offsets->push_back(off);
      end = off + ml.size;
    }
  }
  out->align = align;
  // Rounded up so that array elements stay aligned: an int and a char end at 5 and take 8.
  out->size = (end + align - 1) / align * align;
  return true;
}

bool layout(const til_t *til, const tnode_t &node, layout_t *out, int depth) {
  if (depth > max_resolve_depth) return false;
  switch (node.kind) {
    case tnode_t::BASE: {
      uint32 s = base_type_size(node.byte);
      if (s == 0) return false;
      out->size = s;
      // The ten-byte float is the one base type not aligned to its own size, which is no power of
      // two.
      out->align = s == 10 ? 2 : s;
      return true;
    }
    case tnode_t::PTR:
      // The target is not looked at, so a structure holding a pointer to itself, or to an unknown
      // name, still has a layout.
      out->size = 4;
      out->align = 4;
      return true;
    case tnode_t::ARRAY: {
      layout_t el;
      if (!layout(til, node.sub[0], &el, depth + 1)) return false;
      out->size = el.size * node.count;
      out->align = el.align;
      // Larger results are refused because callers store sizes and offsets in 32 bits.
      return out->size <= 0xFFFFFFFFu;
    }
    case tnode_t::FUNC:
      return false;
    case tnode_t::ENUM:
      // For an enum, count holds its width in bytes, not the number of its constants.
      out->size = node.count;
      out->align = node.count;
      return node.count != 0;
    case tnode_t::UDT:
      return udt_layout_at(til, node, nullptr, out, depth);
    case tnode_t::REF: {
      const type_t *t;
      const p_list *f;
      tnode_t target;
      if (!lookup_type_name(til, node.ref_name, &t, &f) || !decode_type(t, f, &target))
        return false;
      return layout(til, target, out, depth + 1);
    }
  }
  return false;
}

}  // namespace

const til_t *effective_til(const til_t *til) { return til != nullptr ? til : idati; }

bool lookup_type_name(const til_t *til, const qstring &name, const type_t **type,
                      const p_list **fields) {
  til = effective_til(til);
  const til_type_t *t = til != nullptr ? til->get(til->find(name.c_str())) : nullptr;
  if (t == nullptr) return false;
  *type = t->type.c_str();
  *fields = t->fields.c_str();
  return true;
}

// Works on a copy and writes `out` only on success, so `out` may be the same object as `node`.
bool resolve_node(const til_t *til, const tnode_t &node, tnode_t *out) {
  tnode_t cur = node;
  for (int depth = 0; cur.kind == tnode_t::REF; ++depth) {
    const type_t *t;
    const p_list *f;
    tnode_t next;
    if (depth > max_resolve_depth || !lookup_type_name(til, cur.ref_name, &t, &f) ||
        !decode_type(t, f, &next))
      return false;
    cur = std::move(next);
  }
  *out = std::move(cur);
  return true;
}

bool node_layout(const til_t *til, const tnode_t &node, layout_t *out) {
  return layout(til, node, out, 0);
}

bool udt_layout(const til_t *til, const tnode_t &udt, std::vector<uint64> *offsets, layout_t *out) {
  return udt.kind == tnode_t::UDT && udt_layout_at(til, udt, offsets, out, 0);
}

// Code 1 stands for 1 byte and code 3 for 4.
uint32 pack_of_align_code(uint32 code) {
  if (code != 0) return 1u << (code - 1);
  return inf.cc.defalign;
}

// Floating-point, void and unresolvable types keep the default location, which names no register.
argloc_t default_retloc(const til_t *til, const tnode_t &ret) {
  argloc_t loc;
  tnode_t r;
  layout_t l;
  if (!resolve_node(til, ret, &r) ||
      (r.kind == tnode_t::BASE && (r.byte & TYPE_BASE_MASK) == BT_FLOAT) ||
      !node_layout(til, r, &l))
    return loc;
  // Structures come back in registers only up to 4 bytes or at exactly 8; one of 6 or 12 bytes
  // gets no location.
  if (r.kind == tnode_t::UDT && l.size != 8 && l.size > 4) return loc;
  switch (l.size) {
    case 1:
      loc.kind = ALOC_REG;
      loc.reg1 = 8;
      break;  // al
    case 2:
      loc.kind = ALOC_REG;
      loc.reg1 = 16;
      break;  // ax
    case 3:
    case 4:
      loc.kind = ALOC_REG;
      loc.reg1 = 0;
      break;  // eax
    case 8:
      loc.kind = ALOC_REG2;
      loc.reg1 = 0;
      loc.reg2 = 2;
      break;  // edx:eax
    default:
      break;
  }
  return loc;
}

uint32 stack_slot_size(const til_t *til, const tnode_t &arg) {
  layout_t l;
  // An argument of unknown or zero size still counts as one slot, so args_text can go on counting
  // offsets. Otherwise sizes round up: 1 takes 4 and 6 takes 8.
  if (!node_layout(til, arg, &l) || l.size == 0) return 4;
  return uint32((l.size + 3) / 4 * 4);
}
