// Building, comparing and printing lifted values.
#include "decompiler/lifter/expr.hpp"

#include <cinttypes>
#include <cstdio>

#include "decompiler/lifter/constants.hpp"

namespace lifter {

namespace {

// Builds constant, shared expression nodes, simplifies address arithmetic on them, compares them
// and prints them as C text. Since nodes never change after make, a builder can reuse subtrees of
// its operands freely, and simplifying means returning a new node. print hands the tree to
// printer, whose go and wrap call each other down the tree, adding parentheses by precedence and
// asking the namer for the names of inputs, frame variables and results.
eptr make(expr e) { return std::make_shared<const expr>(std::move(e)); }

// Wraps to signed 32 bits, as the machine's registers do: 0xFFFFFFFC becomes -4. Constants are
// stored in this one form, so same can compare them by value.
int32_t as32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

}  // namespace

eptr num(int64_t v, bool is_unsigned) {
  expr e;
  e.k = ek::num;
  e.v = as32(v);
  e.is_unsigned = is_unsigned;
  return make(e);
}

// A non-empty text makes is_num refuse the node, so add and sub never fold it and the spelling
// survives to the printed text.
eptr spelled(int64_t v, const std::string &text) {
  expr e;
  e.k = ek::num;
  e.v = as32(v);
  e.text = text;
  return make(e);
}

eptr address_num(int64_t v) {
  expr e;
  e.k = ek::num;
  e.v = as32(v);
  e.is_address = true;
  return make(e);
}

eptr named(const std::string &n) {
  expr e;
  e.k = ek::name;
  e.text = n;
  return make(e);
}

eptr input(int loc) {
  expr e;
  e.k = ek::input;
  e.loc = loc;
  return make(e);
}

eptr stackaddr(int base, int64_t off) {
  expr e;
  e.k = ek::stackaddr;
  e.base = base;
  e.v = off;
  return make(e);
}

eptr undef(int loc) {
  expr e;
  e.k = ek::undef;
  e.loc = loc;
  return make(e);
}

// text holds the whole pointer type, star included: width 2 without a type gives "_WORD *".
eptr load(eptr addr, int width, const std::string &type) {
  expr e;
  e.k = ek::load;
  e.width = width;
  e.text = type.empty() ? std::string(width_type(width)) + " *" : type;
  e.a = {std::move(addr)};
  return make(e);
}

eptr binop(const std::string &op, eptr l, eptr r) {
  expr e;
  e.k = ek::binop;
  e.text = op;
  e.a = {std::move(l), std::move(r)};
  return make(e);
}

eptr unop(const std::string &op, eptr x) {
  expr e;
  e.k = ek::unop;
  e.text = op;
  e.a = {std::move(x)};
  return make(e);
}

eptr cast(const std::string &type, eptr x) {
  expr e;
  e.k = ek::cast;
  e.text = type;
  e.a = {std::move(x)};
  return make(e);
}

eptr cond(eptr c, eptr t, eptr f) {
  expr e;
  e.k = ek::cond;
  e.a = {std::move(c), std::move(t), std::move(f)};
  return make(e);
}

eptr result(int id) {
  expr e;
  e.k = ek::result;
  e.id = id;
  return make(e);
}

// Accepts position-derived addresses too, so callers that must keep them apart also test
// is_address. When it returns false, *v is left unset.
bool is_num(const eptr &e, int64_t *v) {
  if (e == nullptr || e->k != ek::num || !e->text.empty()) return false;
  if (v != nullptr) *v = e->v;
  return true;
}

// Folds constants and gathers them on the right, so that equal addresses reached by different
// steps end up as the same tree. An address constant is folded only with another constant, never
// merged into an offset.
eptr add(eptr l, eptr r) {
  int64_t a, b;
  // Address plus plain number stays an address; two of the same kind give a plain number.
  if (is_num(l, &a) && is_num(r, &b))
    return l->is_address != r->is_address ? address_num(a + b) : num(a + b);
  // Puts a lone constant on the right, the only side the cases below look at: 4 + x becomes x + 4.
  if (is_num(l, &a) && !is_num(r)) std::swap(l, r);
  if (is_num(r, &b) && !r->is_address) {
    if (b == 0) return l;
    if (l->k == ek::stackaddr) return stackaddr(l->base, as32(l->v + b));
    // Merges with an inner constant: (x + 4) + 4 gives x + 8, and (x - 4) + 6 gives x + 2 through
    // b - a. Going through add again also drops a sum of zero, so (x - 4) + 4 is x.
    if (l->k == ek::binop && (l->text == "+" || l->text == "-") && is_num(l->a[1], &a) &&
        !l->a[1]->is_address)
      return add(l->a[0], num(l->text == "+" ? a + b : b - a));
    // Prints x + -8 as x - 8. INT32_MIN is left out because its negation does not fit in 32 bits
    // and would wrap back to itself.
    if (as32(b) < 0 && as32(b) != INT32_MIN) return binop("-", l, num(-int64_t(as32(b))));
  }
  return binop("+", l, r);
}

eptr sub(eptr l, eptr r) {
  int64_t a, b;
  // The distance between two addresses is a plain number, no longer an address.
  if (is_num(l, &a) && is_num(r, &b) && l->is_address && r->is_address) return num(a - b);
  // Subtracting a constant is adding its negation, so all the merging in add applies here as well.
  if (is_num(r, &b) && !r->is_address) return add(l, num(-b));
  // Offsets can be subtracted only when they count from the same base; otherwise the difference
  // stays symbolic.
  if (l->k == ek::stackaddr && r->k == ek::stackaddr && l->base == r->base) return num(l->v - r->v);
  return binop("-", l, r);
}

// Flips a comparison instead of wrapping it: !(a < b) becomes a >= b. Removing a "!" keeps the
// truth of a value but not the value itself (!!5 is 1, the result here is 5), so use the result
// only as a condition.
eptr logical_not(eptr c) {
  static const char *pairs[][2] = {{"==", "!="}, {"<", ">="}, {">", "<="}};
  if (c->k == ek::unop && c->text == "!") return c->a[0];
  if (c->k == ek::binop)
    for (auto &p : pairs) {
      if (c->text == p[0]) return binop(p[1], c->a[0], c->a[1]);
      if (c->text == p[1]) return binop(p[0], c->a[0], c->a[1]);
    }
  return unop("!", c);
}

bool same(const eptr &a, const eptr &b) {
  // Also makes an undef or call node equal to itself, which the last line would deny to separate
  // nodes.
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  if (a->k != b->k || a->v != b->v || a->base != b->base || a->width != b->width ||
      a->loc != b->loc || a->id != b->id || a->text != b->text || a->is_address != b->is_address ||
      a->a.size() != b->a.size())
    return false;
  for (size_t i = 0; i < a->a.size(); ++i)
    if (!same(a->a[i], b->a[i])) return false;
  // Two unknown values need not be equal, and two calls may return different things, however alike
  // they look.
  return a->k != ek::undef && a->k != ek::call;
}

bool has_load(const eptr &e) {
  if (e == nullptr) return false;
  if (e->k == ek::load) return true;
  for (const eptr &x : e->a)
    if (has_load(x)) return true;
  return false;
}

// Visits the tree from the root down and keeps duplicates; a null list means the caller does not
// want that kind.
void inputs_of(const eptr &e, std::vector<int> *locs, std::vector<int> *results) {
  if (e == nullptr) return;
  if (e->k == ek::input && locs != nullptr) locs->push_back(e->loc);
  if (e->k == ek::result && results != nullptr) results->push_back(e->id);
  for (const eptr &x : e->a) inputs_of(x, locs, results);
}

const char *width_type(int width) {
  switch (width) {
    case 1:
      return "_BYTE";
    case 2:
      return "_WORD";
    case 8:
      return "_QWORD";
    default:
      return "_DWORD";
  }
}

namespace {

// Ranks follow C's operator precedence, higher binding tighter; only their order matters. A binary
// operator not listed gets 4, the rank of "||".
int precedence(const eptr &e) {
  switch (e->k) {
    case ek::load:
    case ek::unop:
    case ek::cast:
      return 14;
    case ek::cond:
      return 3;
    case ek::binop: {
      const std::string &o = e->text;
      if (o == "*" || o == "/" || o == "%") return 13;
      if (o == "+" || o == "-") return 12;
      if (o == "<<" || o == ">>") return 11;
      if (o == "<" || o == "<=" || o == ">" || o == ">=") return 10;
      if (o == "==" || o == "!=") return 9;
      if (o == "&") return 8;
      if (o == "^") return 7;
      if (o == "|") return 6;
      if (o == "&&") return 5;
      return 4;
    }
    case ek::stackaddr:
      return 14;  // &v
    default:
      return 16;
  }
}

// The pointer type one level further out: "_DWORD *" -> "_DWORD **", "int (__cdecl *)(int)"
// -> "int (__cdecl **)(int)".
std::string pointer_to(const std::string &t) {
  size_t p = t.find("*)");
  if (p != std::string::npos) return t.substr(0, p) + "*" + t.substr(p);
  return t + "*";
}

// A preset spelling wins. Unsigned values above 9 print in hex, so 10 gives 0xAu and 9 gives 9u;
// the others print as signed decimals.
std::string number_text(const expr &e) {
  if (!e.text.empty()) return e.text;
  char buf[32];
  if (e.is_unsigned) {
    uint32_t u = uint32_t(e.v);
    if (u > 9)
      snprintf(buf, sizeof buf, "0x%Xu", u);
    else
      snprintf(buf, sizeof buf, "%uu", u);
  } else {
    snprintf(buf, sizeof buf, "%" PRId64, e.v);
  }
  return buf;
}

// An address that a load of `width` bytes reads as the global's name.
bool names_global(const eptr &addr, int width) {
  // The spelled address carries the global's width in its own width field; a load of another width
  // keeps its cast, since the bare name would read a different number of bytes.
  return addr->k == ek::num && addr->text.size() > 1 && addr->text[0] == '&' &&
         addr->width == width;
}

struct printer {
  namer &n;
  std::string wrap(const eptr &e, int min_prec) {
    std::string s = go(e);
    return precedence(e) < min_prec ? "(" + s + ")" : s;
  }
  std::string go(const eptr &e) {
    switch (e->k) {
      case ek::num:
        return number_text(*spelled_address(e));
      case ek::name:
        return e->text;
      case ek::input:
        return n.input_name(e->loc, e->base);
      case ek::undef:  // what the register held is unknown: its variable, never set here
        return e->loc >= 0 ? n.input_name(e->loc, 0) : "0";
      case ek::stackaddr:
        return "&" + n.stack_name(e->base, e->v);
      case ek::result:
        return n.inline_result(e->id) ? n.call_text(e->id) : n.result_name(e->id);
      case ek::load: {
        const eptr addr = spelled_address(e->a[0]);
        // The load cancels the "&" of a frame address, leaving just the variable's name.
        if (addr->k == ek::stackaddr) return n.stack_name(addr->base, addr->v);
        if (names_global(addr, e->width)) return addr->text.substr(1);
        // A pointer read from a pointer reads as one cast: **(T **)p; not when the pointer is
        // a global read by name, whose type is no pointer.
        if (addr->k == ek::load && addr->text == "_DWORD *" && addr->a[0]->k != ek::binop &&
            addr->a[0]->k != ek::stackaddr && !names_global(spelled_address(addr->a[0]), 4))
          return "*" + go(load(addr->a[0], 4, pointer_to(e->text)));
        // Rank 14 puts parentheses around sums but not around names: *(_DWORD *)(x + 4), but
        // *(_DWORD *)p.
        return "*(" + e->text + ")" + wrap(addr, 14);
      }
      case ek::unop:
        return e->text + wrap(e->a[0], 14);
      case ek::cast:
        return "(" + e->text + ")" + wrap(e->a[0], 14);
      case ek::cond:
        // The last operand may itself be a conditional without parentheses, since ?: groups to the
        // right; in the other two places it gets them.
        return wrap(e->a[0], 4) + " ? " + wrap(e->a[1], 4) + " : " + wrap(e->a[2], 3);
      case ek::binop: {
        int p = precedence(e);
        // Asking one rank more on the right keeps the grouping of equal operators: a - (b - c)
        // keeps its parentheses, (a - b) - c prints as a - b - c.
        return wrap(e->a[0], p) + " " + e->text + " " + wrap(e->a[1], p + 1);
      }
      case ek::call: {
        const eptr &target = e->a[0];
        std::string s = target->k == ek::name ? target->text : "(" + go(target) + ")";
        // A callee's text may hold the marker @RET@ where its return type belongs, known only once
        // the use of the result is. The replacement must not contain the marker, or the loop would
        // not end.
        for (size_t p = s.find("@RET@"); p != std::string::npos; p = s.find("@RET@"))
          s.replace(p, 5, n.ret_type(e->id));
        s += "(";
        for (size_t i = 1; i < e->a.size(); ++i) {
          if (i > 1) s += ", ";
          s += wrap(e->a[i], 3);
        }
        return s + ")";
      }
    }
    return "0";
  }
};

}  // namespace

std::string print(const eptr &e, namer &n) {
  printer p{n};
  return p.go(e);
}

}  // namespace lifter
