// Type-driven simplification: once the variables carry their types and pointer arithmetic
// counts elements, byte arithmetic through typed pointers reads as members and elements.
//   *(T *)((char *)p + n + k * i), p a structure pointer  ->  p->a.b[i].c (a path of members
//                                                             and elements to byte n)
//   *(T *)p, p a union pointer                  ->  p->member of T's size (T's own type first)
//   (char *)p + n, a member starting at n       ->  &p->member
//   *(T *)((char *)p + n), n whole T's          ->  *((T *)p + n / sizeof(T))
//   *(p + n), p a variable or member            ->  p[n]
//   *(T *)&x                                    ->  x (cast to T when T names another type)
//   (T)x with x of type T                       ->  x
//   v = (T)x with x of v's type                 ->  v = x (when (T) only reinterprets x)
// Each rule leaves a form that none of them rewrites again, so the rules run on every node
// until none applies, children before their parents, and the walk over the tree repeats
// until it changes nothing.
#include "decompiler/access_path.hpp"
#include "decompiler/decompiler_host.hpp"

namespace {

typestring pointed(const typestring &t) {
  typestring p = t;
  if (!t.is_ptr() || !p.remove_ptr_or_array()) return typestring();
  return p;
}

size_t known_size(const typestring &t) {
  size_t s = t.size();
  return s == BADSIZE ? 0 : s;
}

// Replaces e by r (a new node built around parts of e's subtree).
void replace(cexpr_t *e, cexpr_t *r) {
  ea_t ea = e->ea;
  e->replace_by(r);
  if (e->ea == BADADDR) e->ea = ea;
}

bool drop_redundant_cast(cexpr_t *e) {
  if (e->op != cot_cast || e->x == nullptr || e->type.type() != e->x->type.type()) return false;
  replace(e, e->x);
  return true;
}

// How a value's bits read, for telling a cast that only reinterprets them from one that
// converts the value.
enum class value_kind { bits, signed_int, unsigned_int, boolean, floating, other };

value_kind kind_of(const typestring &t) {
  if (is_unknown_type(t) || t.is_ptr()) return value_kind::bits;
  typestring r = t.resolve();
  type_t full = r.empty() ? 0 : r.type()[0];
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
      operand->type.type() != e->x->type.type() || !only_reinterprets(cast->type, operand->type))
    return false;
  replace(cast, operand);
  return true;
}

// A value read as type t: itself, or cast to t when t names another type that is not merely
// another name of the value's integer or untyped kind.
cexpr_t *read_as(cexpr_t *value, const typestring &t) {
  bool cast = value->type.type() != t.type() && !is_unknown_type(t) &&
              !(value->type.is_scalar() && t.is_scalar() && !t.is_ptr() && !value->type.is_ptr());
  return cast ? make_cast(value, t) : value;
}

// *(T *)&x: x itself, or the member of x that the access reads.
bool deref_of_address(cexpr_t *e) {
  cexpr_t *inner = e->x;
  while (inner != nullptr && inner->op == cot_cast) inner = inner->x;
  if (inner == nullptr || inner->op != cot_ref || inner->x == nullptr) return false;
  cexpr_t *target = inner->x;
  size_t want = known_size(e->type);
  cexpr_t *value = nullptr;
  byte_address at;
  if (target->type.type() == e->type.type()) {
    value = target;
  } else if (want != 0 && target->type.is_union() &&
             (value = build_access_path(target, false, at, want, e->type)) != nullptr) {
    // a union is read through its member that fits the access
  } else if (want != 0 && known_size(target->type) == want) {
    value = target;
  } else if (want != 0 && target->type.is_struct() && !target->type.is_union()) {
    value = build_access_path(target, false, at, want, e->type);
  }
  if (value == nullptr) return false;
  replace(e, read_as(value, e->type));
  return true;
}

bool subscriptable(const cexpr_t *e) {
  return e->op == cot_var || e->op == cot_memptr || e->op == cot_memref || e->op == cot_idx ||
         e->op == cot_obj;
}

// The number of elements of `unit` bytes a byte address is past its base; false when it is
// no whole number of them.
bool element_index(const byte_address &at, int64 unit, cexpr_t **index, bool *negative) {
  if (at.bytes % unit != 0) return false;
  for (const byte_address::term &t : at.terms)
    if (t.factor % unit != 0) return false;
  cexpr_t *idx = nullptr;
  auto add = [&](cexpr_t *v) {
    if (idx == nullptr) {
      idx = v;
      return;
    }
    idx = new cexpr_t(cot_add, idx, v);
    idx->type = idx->calc_type();
  };
  for (const byte_address::term &t : at.terms) {
    int64 k = t.factor / unit;
    if (k == 1) {
      add(t.value);
    } else {
      cexpr_t *m = new cexpr_t(cot_mul, make_num(uint64(k)), t.value);
      m->type = m->calc_type();
      add(m);
    }
  }
  int64 n = at.bytes / unit;
  *index = idx;
  *negative = false;
  if (n > 0 || (n < 0 && idx != nullptr)) {
    add(make_num(uint64(n)));
  } else if (n < 0) {
    *negative = true;  // p - n rather than p + -n
    idx = make_num(uint64(-n));
  }
  *index = idx;
  return true;
}

// *(T *)((char *)p + n) as the decompiler prints an access of T that is no member:
// *((T *)p + n / sizeof(T)), or p[i] when p points to T's already.
bool element_access(cexpr_t *e, const byte_address &at, size_t want) {
  cexpr_t *base = at.base;
  typestring el = pointed(base->type);
  bool as_is = known_size(el) == want && reads_as_is(e->type, el);
  // Already *((T *)p + i), or *(p + i) in elements of T that cannot be a subscript (p is no
  // variable or member, or the index is not past it).
  bool in_form = !at.mixed_units && (at.casts == 0 || (at.casts == 1 && at.cast_on_base && !as_is));
  bool subscript = as_is && subscriptable(base) && !(at.terms.empty() && at.bytes <= 0);
  if (in_form && !subscript) return false;
  cexpr_t *index = nullptr;
  bool negative = false;
  if (!element_index(at, int64(want), &index, &negative)) return false;
  cexpr_t *result;
  if (as_is && subscriptable(base) && index != nullptr && !negative) {
    result = new cexpr_t(cot_idx, base, index);
    result->type = el;
  } else {
    cexpr_t *p = base;
    if (!as_is) {
      // A cast of a number to a pointer is cast again rather than cast twice.
      cexpr_t *from = base->op == cot_cast && !base->x->type.is_ptr_or_array() ? base->x : base;
      p = make_cast(from, make_pointer(e->type));
    }
    if (index != nullptr) {
      p = new cexpr_t(negative ? cot_sub : cot_add, p, index);
      p->type = p->calc_type();
    }
    result = dereference(p, int(want));
    result->type = as_is ? el : e->type;
  }
  replace(e, result);
  return true;
}

// A dereference through a structure pointer reads its member; any other access of a whole
// number of elements reads an element.
bool simplify_deref(cexpr_t *e) {
  if (e->op != cot_ptr || e->x == nullptr) return false;
  if (deref_of_address(e)) return true;
  size_t want = known_size(e->type);
  if (want == 0) return false;
  byte_address at = read_byte_address(e->x, want);
  if (!at.base->type.is_ptr_or_array()) return false;
  if (pointed(at.base->type).is_struct()) {
    cexpr_t *path = build_access_path(at.base, true, at, want, e->type);
    if (path != nullptr) {
      replace(e, read_as(path, e->type));
      return true;
    }
  }
  return element_access(e, at, want);
}

// (char *)p + n, p a structure pointer: the address of the member that starts at n.
bool address_of_member(cexpr_t *e) {
  if ((e->op != cot_add && e->op != cot_sub) || !e->type.is_ptr()) return false;
  byte_address at = read_byte_address(e, 0);
  if (at.casts == 0 || !at.base->type.is_ptr() || !pointed(at.base->type).is_struct() ||
      at.bytes <= 0)
    return false;
  cexpr_t *path = build_access_path(at.base, true, at, 0, typestring());
  if (path == nullptr) return false;
  replace(e, path->type.is_array() ? path : make_ref(path));
  return true;
}

bool derives_type(ctype_t op) {
  return !(op == cot_cast || op == cot_num || op == cot_fnum || op == cot_str || op == cot_obj ||
           op == cot_helper || op == cot_call || op == cot_var || op == cot_sizeof ||
           op == cot_type || op == cot_empty);
}

// x + y where y counted `unit` bytes each and x is now a pointer to elements of another size.
void recount(cexpr_t *e, int64 unit) {
  if (unit != 1) {
    if (e->y->op == cot_num) {
      e->y->n->_value = e->y->numval() * uint64(unit);
    } else {
      cexpr_t *m = new cexpr_t(cot_mul, make_num(uint64(unit)), e->y);
      m->type = m->calc_type();
      e->y = m;
    }
  }
  count_bytes_in_elements(e);
}

struct simplifier {
  bool changed = false;

  // `addressed`: e is the address a dereference reads through (its casts included), which the
  // dereference turns into a member as a whole.
  void expr(cexpr_t *e, bool addressed) {
    if (e == nullptr || e->op == cot_empty) return;
    // The base of a dereference or of a pointer sum is read as a whole with it.
    bool sum =
        (e->op == cot_add || e->op == cot_sub || e->op == cot_asgadd || e->op == cot_asgsub) &&
        e->x != nullptr && e->y != nullptr && !e->y->type.is_ptr_or_array();
    bool pass_on = e->op == cot_ptr || (addressed && e->op == cot_cast && e->type.is_ptr()) ||
                   (sum && e->type.is_ptr());
    int64 unit = sum && e->x->type.is_ptr_or_array() ? int64(pointee_size(e->x->type)) : 1;
    expr(e->x, pass_on);
    // An operand read as a member may be a pointer now where it was an integer (a table
    // pointer read as _DWORD): what is added to it still counts what it counted.
    if (sum && e->x->type.is_ptr_or_array() && int64(pointee_size(e->x->type)) != unit)
      recount(e, unit);
    expr(e->y, false);
    expr(e->z, false);
    if (e->a != nullptr)
      for (carg_t &c : *e->a) expr(&c, false);
    while (drop_redundant_cast(e) || simplify_deref(e) || drop_assigned_cast(e) ||
           (!addressed && address_of_member(e)))
      changed = true;
    if (derives_type(e->op)) {
      typestring t = e->calc_type();
      if (!t.empty()) e->type = t;
    }
  }
};

struct expression_roots : public ctree_visitor_t {
  expression_roots() : ctree_visitor_t(CV_FAST) {}
  int idaapi visit_expr(cexpr_t *e) override {
    simplify_expression(e);
    prune_now();
    return 0;
  }
};

}  // namespace

// Expressions are rewritten from their roots down. A rewrite stays inside its root, so each
// root is taken to its fixed point on its own, and the tree is walked once (not once more to
// find that nothing changes).
void simplify_expression(cexpr_t *root) {
  simplifier s;
  do {
    s.changed = false;
    s.expr(root, false);
  } while (s.changed);
}

void simplify_ctree(cfunc_t *func) {
  expression_roots w;
  w.apply_to(&func->body, nullptr);
}
