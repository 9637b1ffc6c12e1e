// The encodings inside type strings (dt, de, p_strings, argument locations) and the exact
// translation between type strings and their decoded trees.
#include <cstring>

#include "types/tnode.hpp"

namespace {

// Hostile strings must not exhaust the stack.
constexpr int max_type_depth = 128;

// A dt holds n + 1 so that no byte of it is zero, since zero ends the string. Values up to 0x7F
// take one byte; larger ones put the low seven bits with 0x80 first, then the rest. Bytes AD 02
// give 0x2D | (2 << 7) = 301, so n is 300. On failure neither *ptype nor *n changes.
bool get_dt_checked(const type_t **ptype, int *n) {
  const type_t *p = *ptype;
  if (p == nullptr || p[0] == 0) return false;
  int v = p[0];
  ++p;
  if ((v & 0x80) != 0) {
    if (p[0] == 0) return false;
    v = (v & 0x7F) | (int(p[0]) << 7);
    ++p;
  }
  *n = v - 1;
  *ptype = p;
  return true;
}

// Reads six-bit groups, highest first: 0x40 marks each byte of the number and 0x80 says another
// follows. C1 64 is 1 * 64 + 36 = 100. The terminating zero lacks 0x40, so a cut-off number fails
// there instead of being read past.
bool get_de_checked(const type_t **ptype, uint32 *n) {
  const type_t *p = *ptype;
  uint64 v = 0;
  for (int i = 0; i < 6; ++i) {
    type_t b = p[i];
    if ((b & 0x40) == 0) return false;
    v = (v << 6) | (b & 0x3F);
    if ((b & 0x80) == 0) {
      // Six groups carry 36 bits, so the sum is kept in 64 bits and checked before it is narrowed.
      if (v > 0xFFFFFFFFu) return false;
      *n = uint32(v);
      *ptype = p + i + 1;
      return true;
    }
  }
  return false;
}

bool get_pstring_checked(const type_t **ptype, qstring *name) {
  const type_t *p = *ptype;
  int len;
  if (!get_dt_checked(&p, &len)) return false;
  // The length comes from the string itself; stopping at a zero keeps it from reaching beyond the
  // terminator.
  for (int i = 0; i < len; ++i)
    if (p[i] == 0) return false;
  name->assign((const char *)p, size_t(len));
  *ptype = p + len;
  return true;
}

// Field names may run short or be absent; a malformed rest is dropped.
qstring next_field_name(const p_list **pfields) {
  qstring name;
  if (*pfields == nullptr || **pfields == 0) return name;
  // Setting the pointer to null makes every later call return an empty name, so the rest of the
  // type still decodes.
  if (!get_pstring_checked(pfields, &name)) {
    *pfields = nullptr;
    name.clear();
  }
  return name;
}

bool decode(const type_t **ptype, const p_list **pfields, tnode_t *out, int depth);

// Reads the convention byte, the return type, the argument count and then the arguments; with
// explicit locations, one follows the return type and each argument type. As sub[0] is the return
// type, argument i has its type in sub[i + 1], its location in locs[i + 1] and its name in
// names[i].
bool decode_func(const type_t **ptype, const p_list **pfields, tnode_t *out, int depth) {
  const type_t *p = *ptype;
  if (p[0] == 0) return false;
  out->cc = *p++;
  out->sub.emplace_back();
  const p_list *no_fields = nullptr;  // a return type keeps no names
  if (!decode(&p, &no_fields, &out->sub.back(), depth)) return false;
  bool explicit_locs = out->has_locations();
  if (explicit_locs) {
    out->locs.emplace_back();
    if (!get_argloc(&p, &out->locs.back())) return false;
  }
  int n;
  if (!get_dt_checked(&p, &n)) return false;
  for (int i = 0; i < n; ++i) {
    // The name is taken before the type is decoded because names nested in that type come after it
    // in the field string. encode_named_children writes them in the same order.
    out->names.push_back(next_field_name(pfields));
    out->sub.emplace_back();
    if (!decode(&p, pfields, &out->sub.back(), depth)) return false;
    if (explicit_locs) {
      out->locs.emplace_back();
      if (!get_argloc(&p, &out->locs.back())) return false;
    }
  }
  *ptype = p;
  return true;
}

// The flags select the layout: a typedef is followed directly by its name, while the others start
// with a dt, where zero means a reference by name and anything else a definition in place.
bool decode_complex(const type_t **ptype, const p_list **pfields, tnode_t *out, int depth) {
  const type_t *p = *ptype;
  type_t flags = out->byte & TYPE_FLAGS_MASK;
  if (flags == BTMT_TYPEDEF) {
    out->kind = tnode_t::REF;
    if (!get_pstring_checked(&p, &out->ref_name) || out->ref_name.empty()) return false;
    *ptype = p;
    return true;
  }
  int n;
  if (!get_dt_checked(&p, &n)) return false;
  if (n == 0) {
    out->kind = tnode_t::REF;
    if (!get_pstring_checked(&p, &out->ref_name) || out->ref_name.empty()) return false;
    *ptype = p;
    return true;
  }
  if (flags == BTMT_ENUM) {
    out->kind = tnode_t::ENUM;
    // The size byte sits between the constant count and the values; zero here would be the end of
    // the string.
    if (p[0] == 0) return false;
    out->count = *p++;
    for (int i = 0; i < n; ++i) {
      uint32 v;
      if (!get_de_checked(&p, &v)) return false;
      out->values.push_back(v);
      out->names.push_back(next_field_name(pfields));
    }
    *ptype = p;
    return true;
  }
  out->kind = tnode_t::UDT;
  // One number carries both the alignment code, in its low three bits, and the member count above
  // them: 18 means two members with alignment code 2.
  out->count = uint32(n) & 7;
  for (int i = 0; i < (n >> 3); ++i) {
    out->names.push_back(next_field_name(pfields));
    out->sub.emplace_back();
    if (!decode(&p, pfields, &out->sub.back(), depth)) return false;
  }
  *ptype = p;
  return true;
}

// The recursive core of all decoding. It reads one type and moves *ptype only on success; on
// failure *out may be partly filled and *pfields may already have advanced. Callers must not use
// *out after a false return.
bool decode(const type_t **ptype, const p_list **pfields, tnode_t *out, int depth) {
  const type_t *p = *ptype;
  // Each nesting level adds one to depth, so a long run of pointer bytes fails here rather than
  // recursing without bound.
  if (p == nullptr || p[0] == 0 || depth > max_type_depth) return false;
  *out = tnode_t{};
  out->byte = *p++;
  type_t base = out->byte & TYPE_BASE_MASK;
  type_t flags = out->byte & TYPE_FLAGS_MASK;
  bool ok = true;
  switch (base) {
    case BT_PTR:
      out->kind = tnode_t::PTR;
      out->sub.emplace_back();
      ok = decode(&p, pfields, &out->sub.back(), depth + 1);
      break;
    case BT_ARRAY: {
      out->kind = tnode_t::ARRAY;
      // The flag tells how the element count is stored: a dt when BTMT_NONBASED is set, a de when
      // no flag is. Other flags are malformed.
      if (flags == BTMT_NONBASED) {
        int n = 0;
        ok = get_dt_checked(&p, &n);
        out->count = uint32(n);
      } else if (flags == 0) {
        ok = get_de_checked(&p, &out->count);
      } else {
        ok = false;
      }
      if (ok) {
        out->sub.emplace_back();
        ok = decode(&p, pfields, &out->sub.back(), depth + 1);
      }
      break;
    }
    case BT_FUNC:
      out->kind = tnode_t::FUNC;
      ok = decode_func(&p, pfields, out, depth + 1);
      break;
    case BT_COMPLEX:
      ok = decode_complex(&p, pfields, out, depth + 1);
      break;
    case BT_BITFIELD:
      ok = false;
      break;
    default:
      out->kind = tnode_t::BASE;
      break;
  }
  if (ok) *ptype = p;
  return ok;
}

bool encode(const tnode_t &node, qtype *type, qtype *fields, bool keep_fields);

// Writes each child's name and then its type. first_sub is 1 for functions, to pass over the
// return type, and 0 for members; names are counted from the first child written, but locs lines
// up with sub. Missing names become empty ones, which keeps the later names in step.
bool encode_named_children(const tnode_t &node, size_t first_sub, qtype *type, qtype *fields,
                           bool explicit_locs) {
  for (size_t i = first_sub; i < node.sub.size(); ++i) {
    size_t k = i - first_sub;
    if (!append_name(fields, k < node.names.size() ? node.names[k].c_str() : "")) return false;
    if (!encode(node.sub[i], type, fields, true)) return false;
    if (explicit_locs) append_argloc(type, i < node.locs.size() ? node.locs[i] : argloc_t{});
  }
  return true;
}

// Mirrors decode case by case, so a change to one layout has to be made in both. Output is
// appended as it goes, and a false return can leave a partial encoding in *type and *fields.
bool encode(const tnode_t &node, qtype *type, qtype *fields, bool keep_fields) {
  qtype scratch;
  // Names below a return type go to a scratch string, because decode_func reads none for it;
  // writing them would shift the names of the arguments.
  if (!keep_fields) fields = &scratch;
  type->push_back(node.byte);
  switch (node.kind) {
    case tnode_t::BASE:
      return true;
    case tnode_t::PTR:
      return node.sub.size() == 1 && encode(node.sub[0], type, fields, true);
    case tnode_t::ARRAY:
      if (node.sub.size() != 1) return false;
      if (node.count <= 0x7FFE) {
        // The byte pushed above is rewritten because the count, not the node's stored flags,
        // decides the form: up to 0x7FFE fits a dt, and larger counts need a de. Only const and
        // volatile are kept from the node.
        type->back() = type_t((node.byte & TYPE_MODIF_MASK) | BTMT_NONBASED | BT_ARRAY);
        append_dt(type, int(node.count));
      } else {
        type->back() = type_t((node.byte & TYPE_MODIF_MASK) | BT_ARRAY);
        append_de(type, node.count);
      }
      return encode(node.sub[0], type, fields, true);
    case tnode_t::FUNC: {
      // A zero convention byte would end the string early.
      if (node.sub.empty() || node.cc == 0) return false;
      type->push_back(node.cc);
      if (!encode(node.sub[0], type, fields, false)) return false;
      bool explicit_locs = node.has_locations();
      if (explicit_locs) append_argloc(type, node.locs.empty() ? argloc_t{} : node.locs[0]);
      if (!append_dt(type, int(node.sub.size() - 1))) return false;
      return encode_named_children(node, 1, type, fields, explicit_locs);
    }
    case tnode_t::UDT: {
      // An empty member list is refused, since decode_complex takes a zero count for a reference
      // by name.
      if (node.sub.empty() || node.sub.size() > (0x7FFE >> 3)) return false;
      append_dt(type, int(encode_member_count(uint32(node.sub.size()), node.count & 7)));
      return encode_named_children(node, 0, type, fields, false);
    }
    case tnode_t::ENUM: {
      if (node.values.empty() || node.values.size() > 0x7FFE || node.count == 0) return false;
      append_dt(type, int(node.values.size()));
      type->push_back(type_t(node.count));
      for (size_t i = 0; i < node.values.size(); ++i) {
        append_de(type, node.values[i]);
        if (!append_name(fields, i < node.names.size() ? node.names[i].c_str() : "")) return false;
      }
      return true;
    }
    case tnode_t::REF:
      // The zero count, stored as byte 01, marks a reference for structs, unions and enums; a
      // typedef has no count before its name.
      if ((node.byte & TYPE_FLAGS_MASK) != BTMT_TYPEDEF) append_dt(type, 0);
      return !node.ref_name.empty() && append_name(type, node.ref_name.c_str());
  }
  return false;
}

}  // namespace

// Appends nothing when n is out of range. The upper limit 0x7FFE becomes 0x7FFF after the
// increment, the most that seven plus eight bits can hold.
bool append_dt(qtype *type, int n) {
  if (n < 0 || n > 0x7FFE) return false;
  ++n;
  if (n > 0x7F) {
    type->push_back(type_t((n & 0x7F) | 0x80));
    type->push_back(type_t(n >> 7));
  } else {
    type->push_back(type_t(n));
  }
  return true;
}

// Returns -1 for a malformed number and leaves *ptype where it was.
int get_dt(const type_t **ptype) {
  int n;
  return get_dt_checked(ptype, &n) ? n : -1;
}

// Uses as few groups as the value needs, but at least one, so zero is the single byte 40. For 100
// the groups are 1 and 36, written as C1 64.
bool append_de(qtype *type, uint32 n) {
  int groups = 1;
  while (groups < 6 && (uint64(n) >> (6 * groups)) != 0) ++groups;
  for (int i = groups - 1; i >= 0; --i) {
    type_t b = type_t(0x40 | ((n >> (6 * i)) & 0x3F));
    if (i != 0) b |= 0x80;
    type->push_back(b);
  }
  return true;
}

// A malformed number also gives 0; only the unmoved *ptype tells it from a stored zero.
uint32 get_de(const type_t **ptype) {
  uint32 n;
  return get_de_checked(ptype, &n) ? n : 0;
}

// The length prefix is a dt, which limits a name to 0x7FFE bytes. A null name is written as an
// empty one.
bool append_name(qtype *type, const char *name) {
  size_t len = name != nullptr ? strlen(name) : 0;
  if (len > 0x7FFE) return false;
  append_dt(type, int(len));
  type->append((const type_t *)name, len);
  return true;
}

bool get_name_from_pstring(const type_t **ptype, qstring *name) {
  return ptype != nullptr && *ptype != nullptr && get_pstring_checked(ptype, name);
}

void append_argloc(qtype *type, const argloc_t &loc) {
  // The kind is stored plus one so that a kind of value 0 does not write a terminator; get_argloc
  // subtracts it again.
  type->push_back(type_t(loc.kind + 1));
  switch (loc.kind) {
    case ALOC_STACK:
      append_de(type, uint32(loc.stkoff));
      break;
    case ALOC_REG:
      append_dt(type, loc.reg1);
      break;
    case ALOC_REG2:
      append_dt(type, loc.reg1);
      append_dt(type, loc.reg2);
      break;
    case ALOC_NONE:
      break;
  }
}

bool get_argloc(const type_t **ptype, argloc_t *loc) {
  const type_t *p = *ptype;
  if (p[0] == 0 || p[0] > ALOC_REG2 + 1) return false;
  *loc = argloc_t{};
  loc->kind = argloc_kind_t(*p++ - 1);
  int r;
  uint32 off;
  switch (loc->kind) {
    case ALOC_STACK:
      if (!get_de_checked(&p, &off)) return false;
      loc->stkoff = sval_t(off);
      break;
    case ALOC_REG2:
      if (!get_dt_checked(&p, &r)) return false;
      loc->reg1 = r;
      // The first register of a pair has been read; the shared code below reads one more dt and
      // stores it in reg2 for a pair, or in reg1 for a single register.
      [[fallthrough]];
    case ALOC_REG:
      if (!get_dt_checked(&p, &r)) return false;
      (loc->kind == ALOC_REG ? loc->reg1 : loc->reg2) = r;
      break;
    case ALOC_NONE:
      break;
  }
  *ptype = p;
  return true;
}

bool decode_type(const type_t **ptype, const p_list **pfields, tnode_t *out) {
  const p_list *none = nullptr;
  return decode(ptype, pfields != nullptr ? pfields : &none, out, 0);
}

// Requires the type to end exactly at the terminator, so trailing bytes make it fail. Leftover
// field names are not checked.
bool decode_type(const type_t *type, const p_list *fields, tnode_t *out) {
  const type_t *p = type;
  return type != nullptr && decode_type(&p, &fields, out) && *p == 0;
}

bool encode_type(const tnode_t &node, qtype *type, qtype *fields) {
  qtype scratch;
  return encode(node, type, fields != nullptr ? fields : &scratch, true);
}

tnode_t make_base(type_t byte) {
  tnode_t n;
  n.byte = byte;
  return n;
}

tnode_t make_ptr(tnode_t target) {
  tnode_t n;
  n.kind = tnode_t::PTR;
  n.byte = BT_PTR;
  n.sub.push_back(std::move(target));
  return n;
}

tnode_t make_ref(type_t byte, const qstring &name) {
  tnode_t n;
  n.kind = tnode_t::REF;
  n.byte = byte;
  n.ref_name = name;
  return n;
}

// Finds the end of a type by decoding it in full and discarding the tree; null means the type is
// null or malformed.
const type_t *skip_type(const til_t *, const type_t *type) {
  tnode_t node;
  const type_t *p = type;
  const p_list *none = nullptr;
  return type != nullptr && decode(&p, &none, &node, 0) ? p : nullptr;
}

bool is_valid_type(const type_t *type) {
  const type_t *end = skip_type(nullptr, type);
  return end != nullptr && *end == 0;
}

// With a null target the result is the pointer byte alone, which is no valid type until a target
// is appended.
qtype make_ptr_type(const type_t *target) {
  qtype t;
  t.push_back(BT_PTR);
  if (target != nullptr) t += target;
  return t;
}

// Switches from dt to de at the same count as encode, so both build the same bytes for an array
// without modifiers.
qtype make_array_type(const type_t *element, uint32 count) {
  qtype t;
  if (count <= 0x7FFE) {
    t.push_back(BT_ARRAY | BTMT_NONBASED);
    append_dt(&t, int(count));
  } else {
    t.push_back(BT_ARRAY);
    append_de(&t, count);
  }
  if (element != nullptr) t += element;
  return t;
}

qtype make_typedef_ref(const char *name) {
  qtype t;
  t.push_back(BTF_TYPEDEF);
  append_name(&t, name);
  return t;
}

// For a struct named foo this gives BTF_STRUCT, 01, 04 and the three letters: the zero count, then
// the length 3 as a dt.
qtype make_struct_ref(const char *name, bool is_union) {
  qtype t;
  t.push_back(is_union ? BTF_UNION : BTF_STRUCT);
  append_dt(&t, 0);
  append_name(&t, name);
  return t;
}

// Accepts typedefs and struct, union or enum references; a definition in place has a nonzero count
// and fails. *name is written only on success, and bytes after the name are not looked at.
bool get_type_ref_name(const type_t *type, qstring *name) {
  if (type == nullptr || (type[0] & TYPE_BASE_MASK) != BT_COMPLEX) return false;
  const type_t *p = type + 1;
  if ((type[0] & TYPE_FLAGS_MASK) != BTMT_TYPEDEF && get_dt(&p) != 0) return false;
  qstring n;
  if (!get_name_from_pstring(&p, &n) || n.empty()) return false;
  if (name != nullptr) *name = n;
  return true;
}

bool is_type_func(type_t t) { return (t & TYPE_BASE_MASK) == BT_FUNC; }
bool is_type_ptr(type_t t) { return (t & TYPE_BASE_MASK) == BT_PTR; }
bool is_type_array(type_t t) { return (t & TYPE_BASE_MASK) == BT_ARRAY; }
// True for unions as well; is_type_union tells them apart.
bool is_type_struct(type_t t) {
  return (t & TYPE_BASE_MASK) == BT_COMPLEX &&
         ((t & TYPE_FLAGS_MASK) == BTMT_STRUCT || (t & TYPE_FLAGS_MASK) == BTMT_UNION);
}
bool is_type_union(type_t t) { return (t & (TYPE_BASE_MASK | TYPE_FLAGS_MASK)) == BTF_UNION; }
bool is_type_enum(type_t t) { return (t & (TYPE_BASE_MASK | TYPE_FLAGS_MASK)) == BTF_ENUM; }
bool is_type_typedef(type_t t) { return (t & (TYPE_BASE_MASK | TYPE_FLAGS_MASK)) == BTF_TYPEDEF; }
bool is_type_void(type_t t) { return (t & (TYPE_BASE_MASK | TYPE_FLAGS_MASK)) == BTF_VOID; }
