// Byte addresses of pointer expressions and the member and element paths that reach them.
#include "decompiler/access_path.hpp"

#include "decompiler/decompiler_host.hpp"
#include "decompiler/wrapping_math.hpp"

bool is_unknown_type(const typestring &t) {
  if (t.type().size() != 1) return false;
  type_t b = t.type()[0];
  return b == BT_UNK_BYTE || b == BT_UNK_WORD || b == BT_UNK_DWORD || b == BT_UNK_QWORD ||
         b == BT_UNK_OWORD;
}

namespace {

size_t known_size(const typestring &t) {
  size_t s = t.size();
  return s == BADSIZE ? 0 : s;
}

typestring pointee(const typestring &t) {
  typestring p = t;
  if (!p.remove_ptr_or_array()) return typestring();
  return p;
}

// A number factor of a product, and the other operand.
bool split_product(cexpr_t *e, int64 *factor, cexpr_t **value) {
  if (e->op != cot_mul || e->x == nullptr || e->y == nullptr) return false;
  if (e->x->op == cot_num) {
    *factor = int64(e->x->numval());
    *value = e->y;
    return true;
  }
  if (e->y->op == cot_num) {
    *factor = int64(e->y->numval());
    *value = e->x;
    return true;
  }
  return false;
}

bool is_pointer_sum(const cexpr_t *e) {
  return (e->op == cot_add || e->op == cot_sub) && e->x != nullptr && e->y != nullptr &&
         e->type.is_ptr() && e->x->type.is_ptr_or_array() && !e->y->type.is_ptr_or_array();
}

bool is_pointer_cast_of_pointer(const cexpr_t *e) {
  return e->op == cot_cast && e->x != nullptr && e->type.is_ptr() && e->x->type.is_ptr_or_array();
}

}  // namespace

size_t pointee_size(const typestring &ptr) {
  size_t s = known_size(pointee(ptr));
  return s == 0 ? 1 : s;
}

bool reads_as_is(const typestring &access, const typestring &value) {
  if (access == value) return true;
  size_t a = known_size(access);
  if (a == 0 || a != known_size(value)) return false;
  return (is_unknown_type(access) && value.is_scalar()) ||
         (is_unknown_type(value) && access.is_scalar());
}

byte_address read_byte_address(cexpr_t *e, size_t unit) {
  byte_address r;
  cexpr_t *cur = e;
  while (cur != nullptr) {
    if (is_pointer_cast_of_pointer(cur)) {
      ++r.casts;
      r.cast_on_base = true;
      cur = cur->x;
      continue;
    }
    if (!is_pointer_sum(cur)) break;
    r.cast_on_base = false;
    int64 es = int64(pointee_size(cur->x->type));
    if (unit != 0 && size_t(es) != unit) r.mixed_units = true;
    int64 sign = cur->op == cot_sub ? -1 : 1;
    cexpr_t *y = cur->y;
    int64 factor = 1;
    cexpr_t *value = y;
    if (y->op == cot_num)
      r.bytes = wrapping_add(r.bytes, wrapping_mul(wrapping_mul(sign, int64(y->numval())), es));
    else if (split_product(y, &factor, &value))
      r.terms.push_back({value, wrapping_mul(wrapping_mul(sign, factor), es)});
    else
      r.terms.push_back({y, sign * es});
    cur = cur->x;
  }
  r.base = cur;
  return r;
}

namespace {

// One step of a path: a member (its number in the ctree: a structure member's offset, a union
// member's position) or an element of an array.
struct path_step {
  bool element = false;
  uint32 number = 0;
  uint32 size = 0;
  typestring type;
  int64 index = 0;                        // element: the constant part of the subscript
  std::vector<byte_address::term> terms;  // element: term * factor elements
};

struct member_hit {
  const type_member_t *member = nullptr;
  uint32 number = 0;
};

// All members of a union start at 0. An access of want_size bytes at 0 reads the member of
// exactly the access's type, else the first of that size; any other access goes on into the
// first structure, union or array member that holds all of it.
member_hit union_member(const qvector<type_member_t> &members, int64 off, size_t want_size,
                        const typestring &want_type) {
  member_hit first_sized, outer;
  for (size_t i = 0; i < members.size(); ++i) {
    const type_member_t &m = members[i];
    typestring mt(m.type, m.fields);
    if (off == 0 && want_size != 0 && m.size == want_size) {
      if (!want_type.empty() && m.type == want_type.type()) return {&m, uint32(i)};
      if (first_sized.member == nullptr) first_sized = {&m, uint32(i)};
    } else if (outer.member == nullptr && (mt.is_struct() || mt.is_array()) &&
               off + int64(std::max<size_t>(want_size, 1)) <= int64(m.size)) {
      outer = {&m, uint32(i)};
    }
  }
  return first_sized.member != nullptr ? first_sized : outer;
}

// The member of a structure that holds the byte at `off`.
member_hit struct_member(const qvector<type_member_t> &members, int64 off) {
  member_hit hit;
  for (const type_member_t &m : members)
    if (off >= int64(m.offset) && off < int64(m.offset) + std::max<int64>(m.size, 1))
      hit = {&m, m.offset};
  return hit;
}

struct path_planner {
  size_t want_size;
  const typestring &want_type;
  std::vector<path_step> steps;
  size_t whole_union = 0;  // steps of a union of the access's size, when none of its members fits

  bool done(const typestring &t, int64 off, bool terms_left) const {
    return off == 0 && !terms_left && (want_size == 0 || known_size(t) == want_size);
  }

  bool element_step(const typestring &array, int64 *off, std::vector<byte_address::term> *terms,
                    typestring *inner) {
    typestring el = pointee(array);
    int64 es = int64(known_size(el));
    if (es == 0 || *off < 0) return false;
    path_step s;
    s.element = true;
    s.type = el;
    s.size = uint32(es);
    s.index = *off / es;
    *off %= es;
    std::vector<byte_address::term> left;
    for (const byte_address::term &t : *terms) {
      if (t.factor % es == 0)
        s.terms.push_back({t.value, t.factor / es});
      else
        left.push_back(t);
    }
    *terms = std::move(left);
    steps.push_back(std::move(s));
    *inner = el;
    return true;
  }

  bool member_step(const typestring &udt, int64 *off, typestring *inner) {
    qvector<type_member_t> members;
    bool is_union = false;
    if (!get_udt_members(idati, udt.u_str(), udt.fields().empty() ? nullptr : udt.f_str(), &members,
                         &is_union))
      return false;
    member_hit hit =
        is_union ? union_member(members, *off, want_size, want_type) : struct_member(members, *off);
    if (hit.member == nullptr) return false;
    path_step s;
    s.number = hit.number;
    s.size = hit.member->size;
    s.type = typestring(hit.member->type, hit.member->fields);
    *off -= hit.member->offset;
    *inner = s.type;
    steps.push_back(std::move(s));
    return true;
  }

  // Steps from a value of type t to the byte `off` (+ terms).
  bool plan(typestring t, int64 off, std::vector<byte_address::term> terms) {
    for (int depth = 0; depth < 64; ++depth) {
      typestring inner;
      if (t.is_array()) {
        if (!element_step(t, &off, &terms, &inner)) break;
      } else if (t.is_struct()) {
        if (!member_step(t, &off, &inner)) break;
      } else {
        break;
      }
      if (done(inner, off, !terms.empty())) {
        if (!(want_size != 0 && inner.is_union())) return true;
        whole_union = steps.size();  // a member of it may fit better
      }
      t = inner;
    }
    if (whole_union == 0) return false;
    steps.resize(whole_union);
    return true;
  }
};

cexpr_t *number(int64 v) { return make_num(uint64(v)); }

cexpr_t *sum(cexpr_t *l, cexpr_t *r) {
  if (l == nullptr) return r;
  cexpr_t *e = new cexpr_t(cot_add, l, r);
  e->type = e->calc_type();
  return e;
}

// The subscript of an element step: its terms, then its constant.
cexpr_t *subscript(const path_step &s) {
  cexpr_t *idx = nullptr;
  for (const byte_address::term &t : s.terms) {
    cexpr_t *v = t.value;
    if (t.factor != 1) {
      cexpr_t *m = new cexpr_t(cot_mul, number(t.factor), v);
      m->type = m->calc_type();
      v = m;
    }
    idx = sum(idx, v);
  }
  if (s.index != 0 || idx == nullptr) idx = sum(idx, number(s.index));
  return idx;
}

}  // namespace

cexpr_t *build_access_path(cexpr_t *base, bool arrow, const byte_address &at, size_t want_size,
                           const typestring &want_type) {
  typestring start = arrow ? pointee(base->type) : base->type;
  if (!start.is_struct()) return nullptr;
  path_planner p{want_size, want_type, {}};
  if (!p.plan(start, at.bytes, at.terms)) return nullptr;
  cexpr_t *cur = base;
  for (size_t i = 0; i < p.steps.size(); ++i) {
    const path_step &s = p.steps[i];
    cexpr_t *e;
    if (s.element) {
      e = new cexpr_t(cot_idx, cur, subscript(s));
    } else {
      e = new cexpr_t(i == 0 && arrow ? cot_memptr : cot_memref, cur);
      e->m = s.number;
      if (e->op == cot_memptr) e->ptrsize = int(s.size);
    }
    e->ea = base->ea;
    e->type = s.type;
    cur = e;
  }
  return cur;
}
