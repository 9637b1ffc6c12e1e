// Type-driven simplification: once the variables carry their types, byte-form pointer
// arithmetic reads as members and elements.
//   *(T *)(p + n), p a structure pointer     ->  p->member (nested members with '.')
//   *(T *)p, p a union pointer               ->  p->member of T's size (T's own type first)
//   p + n, a member starting at n            ->  &p->member
//   p + n, p a pointer to elements of size s ->  p + n / s (or (char *)p + n when s does
//                                               not divide n)
//   *(T *)&x                                 ->  x (cast to T when T names another type)
//   (T)x with x of type T                    ->  x
//   v = (T)x with x of v's type              ->  v = x (when (T) only reinterprets x)
// The tree is rewritten bottom-up, so each rule sees operands already simplified.
#include "decompiler/decompiler_host.hpp"

namespace {

bool is_unknown_type(const typestring &t) {
  if (t.type.size() != 1) return false;
  type_t b = t.type[0];
  return b == BT_UNK_BYTE || b == BT_UNK_WORD || b == BT_UNK_DWORD || b == BT_UNK_QWORD ||
         b == BT_UNK_OWORD;
}

typestring pointed(const typestring &t) {
  typestring p = t;
  if (!t.is_ptr() || !p.remove_ptr_or_array()) return typestring();
  return p;
}

bool is_plain_struct(const typestring &t) { return t.is_struct() && !t.is_union(); }

size_t known_size(const typestring &t) {
  size_t s = t.size();
  return s == BADSIZE ? 0 : s;
}

// The member of a layout an access at `off` goes through, and the number a member access
// carries for it (a structure member's offset, a union member's position).
struct member_hit {
  const type_member_t *member = nullptr;
  uint32 number = 0;
};

// All members of a union start at 0. An access of want_size bytes at 0 reads the member of
// exactly the access's type, else the first of that size; any other access goes on into the
// first structure or union member that holds all of it.
member_hit union_member(const qvector<type_member_t> &members, uint32 off, size_t want_size,
                        const typestring &want_type) {
  member_hit first_sized, outer;
  for (size_t i = 0; i < members.size(); ++i) {
    const type_member_t &m = members[i];
    typestring mt(m.type, m.fields);
    if (off == 0 && want_size != 0 && m.size == want_size) {
      if (!want_type.empty() && m.type == want_type.type) return {&m, uint32(i)};
      if (first_sized.member == nullptr) first_sized = {&m, uint32(i)};
    } else if (outer.member == nullptr && mt.is_struct() &&
               off + std::max<size_t>(want_size, 1) <= m.size) {
      outer = {&m, uint32(i)};
    }
  }
  return first_sized.member != nullptr ? first_sized : outer;
}

// The member of a structure that holds the byte at `off`.
member_hit struct_member(const qvector<type_member_t> &members, uint32 off) {
  member_hit hit;
  for (const type_member_t &m : members)
    if (off >= m.offset && off < m.offset + std::max<uint32>(m.size, 1)) hit = {&m, m.offset};
  return hit;
}

// Frees the member accesses of a path down to (not including) `keep`, leaving base alone.
void undo_path(cexpr_t *result, const cexpr_t *keep, const cexpr_t *base) {
  while (result != nullptr && result != keep) {
    cexpr_t *inner = result->x;
    result->x = nullptr;
    delete result;
    result = inner == base ? nullptr : inner;
  }
}

// Member accesses from `base` (a structure or union pointer when arrow, else a value) down to
// the member that starts at `off` and, when want_size is not 0, has that size; `want_type`
// (the access's type, may be empty) picks among the members of a union. A union member of
// the access's size is itself read through the union's member that fits. Takes base on
// success; nullptr (base untouched) when the layout has no such member.
cexpr_t *member_path(cexpr_t *base, bool arrow, uint32 off, size_t want_size,
                     const typestring &want_type = typestring()) {
  typestring s = arrow ? pointed(base->type) : base->type;
  cexpr_t *result = nullptr;
  cexpr_t *fallback = nullptr;  // a whole union of the access's size, if none of its members fits
  for (int depth = 0; depth < 16; ++depth) {
    qvector<type_member_t> members;
    bool is_union = false;
    if (!s.is_struct() || !get_udt_members(idati, s.u_str(), s.fields.empty() ? nullptr : s.f_str(),
                                           &members, &is_union))
      break;
    member_hit hit =
        is_union ? union_member(members, off, want_size, want_type) : struct_member(members, off);
    if (hit.member == nullptr) break;
    typestring mt(hit.member->type, hit.member->fields);
    bool exact = off == hit.member->offset && (want_size == 0 || known_size(mt) == want_size);
    if (!exact && !mt.is_struct()) break;
    cexpr_t *from = result != nullptr ? result : base;
    cexpr_t *e = new cexpr_t(result == nullptr && arrow ? cot_memptr : cot_memref, from);
    e->m = hit.number;
    e->ea = base->ea;
    e->type = mt;
    if (e->op == cot_memptr) e->ptrsize = int(hit.member->size);
    result = e;
    if (exact && !(want_size != 0 && mt.is_union())) return result;
    if (exact) fallback = result;
    off -= hit.member->offset;
    s = mt;
  }
  // No member: undo the partial path without freeing base.
  undo_path(result, fallback, base);
  return fallback;
}

// Replaces e by r (a new node built around parts of e's subtree).
void replace(cexpr_t *e, cexpr_t *r) {
  ea_t ea = e->ea;
  e->replace_by(r);
  if (e->ea == BADADDR) e->ea = ea;
}

cexpr_t *strip_casts(cexpr_t *e) {
  while (e != nullptr && e->op == cot_cast) e = e->x;
  return e;
}

bool drop_redundant_cast(cexpr_t *e) {
  if (e->op != cot_cast || e->x == nullptr || e->type.type != e->x->type.type) return false;
  replace(e, e->x);
  return true;
}

// How a value's bits read, for telling a cast that only reinterprets them from one that
// converts the value.
enum class value_kind { bits, signed_int, unsigned_int, boolean, floating, other };

value_kind kind_of(const typestring &t) {
  if (is_unknown_type(t) || t.is_ptr()) return value_kind::bits;
  typestring r = t.resolve();
  type_t full = r.empty() ? 0 : r.type[0];
  if (is_type_enum(full)) return value_kind::bits;
  type_t base = full & TYPE_BASE_MASK;
  if (base >= BT_INT8 && base <= BT_INT)
    return t.is_signed() ? value_kind::signed_int : value_kind::unsigned_int;
  if (base == BT_BOOL) return value_kind::boolean;
  if (base == BT_FLOAT) return value_kind::floating;
  return value_kind::other;
}

bool is_integral_or_bits(value_kind k) {
  return k == value_kind::bits || k == value_kind::signed_int || k == value_kind::unsigned_int;
}

// (to)x leaves x's value as it is: same width, and no sign, boolean or floating conversion.
bool only_reinterprets(const typestring &to, const typestring &from) {
  size_t size = known_size(to);
  if (size == 0 || size != known_size(from)) return false;
  value_kind a = kind_of(to), b = kind_of(from);
  if (a == value_kind::other || b == value_kind::other) return false;
  if (a == b) return true;
  bool sign_change = (a == value_kind::signed_int && b == value_kind::unsigned_int) ||
                     (a == value_kind::unsigned_int && b == value_kind::signed_int);
  return is_integral_or_bits(a) && is_integral_or_bits(b) && !sign_change;
}

// v = (T)x where x already has v's type: the cast only says what v used to be (the user gave v
// the type of x). Casts of numbers stay: `v = (unsigned int)0` is how the source wrote it.
bool drop_assigned_cast(cexpr_t *e) {
  if (e->op != cot_asg || e->x == nullptr || e->y == nullptr || e->y->op != cot_cast) return false;
  cexpr_t *cast = e->y;
  cexpr_t *operand = cast->x;
  if (operand == nullptr || operand->op == cot_num || operand->type.empty() ||
      operand->type.type != e->x->type.type || !only_reinterprets(cast->type, operand->type))
    return false;
  replace(cast, operand);
  return true;
}

// *(T *)&x and *(T *)p with p a structure or union pointer.
bool simplify_deref(cexpr_t *e) {
  if (e->op != cot_ptr || e->x == nullptr) return false;
  cexpr_t *inner = strip_casts(e->x);
  size_t want = known_size(e->type);
  if (inner->op == cot_ref && inner->x != nullptr) {
    cexpr_t *target = inner->x;
    cexpr_t *value = nullptr;
    if (target->type.type == e->type.type) {
      value = target;
    } else if (want != 0 && target->type.is_union() &&
               (value = member_path(target, false, 0, want, e->type)) != nullptr) {
      // a union is read through its member that fits the access
    } else if (want != 0 && known_size(target->type) == want) {
      value = target;
    } else if (is_plain_struct(target->type) && want != 0) {
      value = member_path(target, false, 0, want, e->type);
    }
    if (value == nullptr) return false;
    inner->x = nullptr;  // target moves out of the abandoned operand
    typestring t = e->type;
    bool cast = value->type.type != t.type && !is_unknown_type(t) &&
                !(value->type.is_scalar() && t.is_scalar() && !t.is_ptr() && !value->type.is_ptr());
    replace(e, cast ? make_cast(value, t) : value);
    return true;
  }
  if (pointed(inner->type).is_struct() && want != 0) {
    cexpr_t *path = member_path(inner, true, 0, want, e->type);
    if (path == nullptr) return false;
    // inner now belongs to the path: cut it out of e's operand chain first.
    cexpr_t *holder = e;
    while (holder->x != inner) holder = holder->x;
    holder->x = nullptr;
    typestring t = e->type;
    bool cast = path->type.type != t.type && !is_unknown_type(t) &&
                !(path->type.is_scalar() && t.is_scalar() && !t.is_ptr() && !path->type.is_ptr());
    replace(e, cast ? make_cast(path, t) : path);
    return true;
  }
  return false;
}

// p + n / p - n on a typed pointer, n in bytes.
bool simplify_pointer_offset(cexpr_t *e) {
  if ((e->op != cot_add && e->op != cot_sub) || e->x == nullptr || e->y == nullptr ||
      e->y->op != cot_num || !e->x->type.is_ptr())
    return false;
  typestring el = pointed(e->x->type);
  size_t s = known_size(el);
  if (s <= 1) return false;  // bytes already (char, void, _BYTE)
  int64 n = int64(e->y->numval());
  if (e->op == cot_add && n > 0 && el.is_struct()) {
    cexpr_t *x = e->x;
    cexpr_t *path = member_path(x, true, uint32(n), 0);
    if (path != nullptr) {
      e->x = nullptr;
      replace(e, make_ref(path));
      return true;
    }
  }
  if (n % int64(s) == 0) {
    int64 elems = n / int64(s);
    e->y->n->_value = uint64(elems);
    e->y->type = get_int_type(4, true);
    return true;
  }
  // Not a whole number of elements: count bytes through a byte pointer.
  typestring charp = make_pointer(typestring(qtype(1, BTF_CHAR)));
  e->x = make_cast(e->x, charp);
  e->type = charp;
  return true;
}

void simplify_expr(cexpr_t *e) {
  if (e == nullptr || e->op == cot_empty) return;
  simplify_expr(e->x);
  simplify_expr(e->y);
  simplify_expr(e->z);
  if (e->a != nullptr)
    for (carg_t &c : *e->a) simplify_expr(&c);
  // Each rule may expose another (a member access whose cast is now redundant).
  // Byte offsets become element offsets once: a second round would scale them again.
  for (int round = 0; round < 4; ++round) {
    bool changed = drop_redundant_cast(e) || (round == 0 && simplify_pointer_offset(e)) ||
                   simplify_deref(e) || drop_assigned_cast(e);
    if (!changed) break;
  }
  if (e->op != cot_cast && e->op != cot_num && e->op != cot_call && e->op != cot_obj &&
      e->op != cot_helper && e->op != cot_str) {
    typestring t = e->calc_type();
    if (!t.empty()) e->type = t;
  }
}

struct statement_walker : public ctree_visitor_t {
  statement_walker() : ctree_visitor_t(CV_FAST) {}
  // Expressions are rewritten from their roots down, so the walk prunes below each root.
  int idaapi visit_expr(cexpr_t *e) override {
    simplify_expr(e);
    prune_now();
    return 0;
  }
};

}  // namespace

void simplify_ctree(cfunc_t *func) {
  statement_walker w;
  w.apply_to(&func->body, nullptr);
}
