// Typestring queries and the decompiler's type helpers, on top of the kernel's type bytes.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "hexrays.hpp"
#include "kernel/database.hpp"

namespace {

// A lone terminator stands in for a type that is empty or cannot be resolved, so reading its first
// byte is always allowed and gives 0.
const type_t empty_type[1] = {0};

// The type with typedef references followed; the bytes themselves when the name is unknown
// (an unknown name then answers no query).
const type_t *resolved(const typestring &t) {
  if (t.type().empty()) return empty_type;
  const type_t *r = resolve_typedef(idati, t.type().c_str());
  return r != nullptr ? r : empty_type;
}

// The type predicates below test this one byte, so a typedef answers as the type it finally names.
type_t first_byte(const typestring &t) { return resolved(t)[0]; }

}  // namespace

namespace {

// The shared copies, by the hash of their strings. Never destroyed: typestrings of static
// objects go at the end of the process, in any order.
struct shared_types {
  // A multimap, because two different types may hash alike; the strings themselves decide which
  // entry is meant.
  std::unordered_multimap<size_t, typestring_rep *> by_hash;
};

shared_types &shared() {
  static shared_types *s = new shared_types();
  return *s;
}

// What type() and fields() refer to when a typestring holds no shared copy. They return
// references, so the strings must outlive every caller.
const typestring_rep &empty_rep() {
  static const typestring_rep *r = new typestring_rep{qtype(), qtype(), 0, 1};
  return *r;
}

size_t hash_of(const qtype &t, const qtype &f) {
  std::string_view tv(reinterpret_cast<const char *>(t.data()), t.size());
  std::string_view fv(reinterpret_cast<const char *>(f.data()), f.size());
  size_t h = std::hash<std::string_view>()(tv);
  // The shifts of h make the result depend on order, so swapping the type and field strings
  // normally gives another hash.
  return h ^ (std::hash<std::string_view>()(fv) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

}  // namespace

// Returns the one copy for this pair of strings, with a reference already counted for the caller:
// an existing copy gains one, a new one starts at 1. Two empty strings need no copy and give null.
typestring_rep *typestring::share(const qtype &t, const qtype &f) {
  if (t.empty() && f.empty()) return nullptr;
  size_t h = hash_of(t, f);
  auto &table = shared().by_hash;
  auto range = table.equal_range(h);
  for (auto it = range.first; it != range.second; ++it) {
    typestring_rep *r = it->second;
    if (r->type == t && r->fields == f) {
      ++r->refs;
      return r;
    }
  }
  typestring_rep *r = new typestring_rep{t, f, h, 1};
  table.emplace(h, r);
  return r;
}

// Drops a copy from the table and frees it, so no typestring may still refer to it. The entry is
// found by pointer, since others can share its hash and erasing by key would remove them too.
void typestring::unshare(typestring_rep *r) {
  auto &table = shared().by_hash;
  auto range = table.equal_range(r->hash);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == r) {
      table.erase(it);
      break;
    }
  delete r;
}

const qtype &typestring::type() const { return rep_ != nullptr ? rep_->type : empty_rep().type; }

const qtype &typestring::fields() const {
  return rep_ != nullptr ? rep_->fields : empty_rep().fields;
}

// A null string counts as an empty one; two of them make the empty typestring.
typestring::typestring(const type_t *t, const p_list *f)
    : rep_(share(t != nullptr ? qtype(t) : qtype(), f != nullptr ? qtype(f) : qtype())) {}

bool typestring::is_ptr() const { return ::is_type_ptr(first_byte(*this)); }
bool typestring::is_array() const { return ::is_type_array(first_byte(*this)); }
bool typestring::is_ptr_or_array() const {
  const type_t first = first_byte(*this);  // one typedef resolution for both questions
  return ::is_type_ptr(first) || ::is_type_array(first);
}
bool typestring::is_struct() const { return ::is_type_struct(first_byte(*this)); }
bool typestring::is_union() const { return ::is_type_union(first_byte(*this)); }
bool typestring::is_void() const { return ::is_type_void(first_byte(*this)); }
bool typestring::is_func() const { return ::is_type_func(first_byte(*this)); }

bool typestring::is_funcptr() const {
  if (!is_ptr()) return false;
  typestring t = *this;
  // Works on a copy, as peeling the pointer changes the object it is called on.
  return t.remove_ptr_or_array() && t.is_func();
}

bool typestring::is_scalar() const {
  type_t b = first_byte(*this) & TYPE_BASE_MASK;
  type_t full = first_byte(*this);
  // Without this test an unresolved type would go on to the range checks as if its 0 were a real
  // type byte.
  if (full == 0) return false;
  // Enums are asked about on the full byte, because the base bits alone do not single them out.
  if (::is_type_enum(full)) return true;
  return (b >= BT_INT8 && b <= BT_FLOAT) || b == BT_PTR || full == BT_UNK_BYTE ||
         full == BT_UNK_WORD || full == BT_UNK_DWORD || full == BT_UNK_QWORD;
}

bool typestring::is_signed() const {
  // const and volatile are masked off first, so that the comparison with a full type byte below
  // still matches a qualified type.
  type_t full = first_byte(*this) & ~(BTM_CONST | BTM_VOLATILE);
  type_t b = full & TYPE_BASE_MASK;
  if (b < BT_INT8 || b > BT_INT) return false;
  if (full == BT_UNK_BYTE)  // 0x11 is _BYTE, not a signed char
    return false;
  type_t sign = full & TYPE_FLAGS_MASK;
  // An integer with no stated sign counts as signed; only the explicit unsigned flag makes it
  // unsigned.
  return sign != BTMT_UNSIGNED;
}

bool typestring::is_float() const { return (first_byte(*this) & TYPE_BASE_MASK) == BT_FLOAT; }

size_t typestring::size() const {
  // An empty type answers BADSIZE and not 0, so callers that compute with sizes must check for it.
  if (type().empty()) return BADSIZE;
  return get_type_size(idati, type().c_str());
}

typestring typestring::resolve() const {
  if (type().empty()) return typestring();
  const type_t *r = resolve_typedef(idati, type().c_str());
  if (r == nullptr) return typestring();
  // The same pointer back means there was no typedef to follow, so the object is returned whole,
  // field names included. A followed typedef is rebuilt from its target's type bytes alone.
  if (r == type().c_str()) return *this;
  return typestring(qtype(r));
}

// Replaces the type with what it points to or its element type, dropping the field names. On
// failure it returns false and leaves the object as it was.
bool typestring::remove_ptr_or_array() {
  if (type().empty()) return false;
  const type_t *inner = ::remove_ptr_or_array(idati, type().c_str());
  if (inner == nullptr) return false;
  const type_t *end = skip_type(idati, inner);
  // Copied out before the assignment: inner may point into this object's own bytes, which the
  // assignment can free. skip_type marks where the inner type ends; without an end the copy runs
  // to the terminator.
  qtype t = end != nullptr ? qtype(inner, end - inner) : qtype(inner);
  *this = typestring(t);
  return true;
}

bool typestring::get_type_name(qstring *name) const {
  if (type().empty()) return false;
  return get_type_ref_name(type().c_str(), name);
}

bool typestring::get_udt_name(qstring *name) const {
  if (type().empty()) return false;
  // Follow typedef references by name until the struct/union reference itself, whose name
  // is the structure's.
  typestring cur = *this;
  // The bound ends the walk when typedefs refer to each other in a circle; a chain that long gives
  // no name.
  for (int depth = 0; depth < 32; ++depth) {
    type_t b = cur.type().empty() ? 0 : cur.type()[0];
    if (b == BTF_TYPEDEF) {
      qstring n;
      if (!get_type_ref_name(cur.type().c_str(), &n)) return false;
      const type_t *t = nullptr;
      if (get_named_type(idati, n.c_str(), NTF_TYPE, &t) == 0 || t == nullptr) {
        // A name only the structure list knows still names that structure.
        if (get_struc_id(n.c_str()) != BADADDR) {
          *name = n;
          return true;
        }
        return false;
      }
      if (t[0] == BTF_STRUCT || t[0] == BTF_UNION) {
        // The reference's own name wins over the typedef's. When the target is no reference but
        // the definition, n is already the structure's name.
        qstring inner;
        if (get_type_ref_name(t, &inner)) {  // typedef struct A B: the structure is A
          *name = inner;
          return true;
        }
        *name = n;  // the named type is the structure definition itself
        return true;
      }
      // The typedef names something other than a structure, perhaps another typedef, so go round
      // again with its target. A pointer or an integer then ends at the return false below.
      cur = typestring(qtype(t));
      continue;
    }
    if (b == BTF_STRUCT || b == BTF_UNION) return get_type_ref_name(cur.type().c_str(), name);
    return false;
  }
  return false;
}

qstring typestring::print(const char *name) const {
  if (type().empty()) return qstring();
  return ::print_type(idati, type().c_str(), name, fields().empty() ? nullptr : fields().c_str());
}

typestring make_pointer(const typestring &type) {
  if (type.empty()) return typestring();
  return typestring(make_ptr_type(type.u_str()));
}

typestring make_array(const typestring &type, int nelems) {
  // A negative count would turn into a huge one in the cast to uint32. Zero elements are accepted.
  if (type.empty() || nelems < 0) return typestring();
  return typestring(make_array_type(type.u_str(), uint32(nelems)));
}

typestring create_typedef(const char *name) {
  if (name == nullptr || *name == '\0') return typestring();
  return typestring(make_typedef_ref(name));
}

// The is_ptr test comes first because remove_ptr_or_array would also peel an array, which here
// must give the empty type.
typestring remove_pointer(const typestring &type) {
  typestring t = type;
  if (!t.is_ptr() || !t.remove_ptr_or_array()) return typestring();
  return t;
}

bool get_member_type(const member_t *mem, typestring *type, typestring *fields) {
  if (mem == nullptr) return false;
  qtype tb, fb;
  // Zeros at the end of either string are trimmed below. Sharing compares whole strings, so a type
  // with a leftover terminator would count as different from the same type without it.
  if (!member_type_bytes(mem, &tb, &fb) || tb.empty()) return false;
  while (!tb.empty() && tb.back() == 0) tb.pop_back();
  while (!fb.empty() && fb.back() == 0) fb.pop_back();
  if (type != nullptr) *type = typestring(tb, fb);
  // The field names come back as the type bytes of a second typestring, the form
  // build_struct_from_desc uses too.
  if (fields != nullptr) *fields = typestring(fb);
  return true;
}

// Returns the length of what is in the buffer, which may be cut to fit, or -1 with an empty buffer
// when there is nothing to print.
int print_type_to_one_line(char *buf, size_t bufsize, const typestring &type, const char *name) {
  if (buf == nullptr || bufsize == 0) return -1;
  buf[0] = '\0';
  if (type.empty()) return -1;
  qstring text = type.print(name);
  if (text.empty()) return -1;
  qstrncpy(buf, text.c_str(), bufsize);
  return int(strlen(buf));
}

bool is_type_ptr(const typestring &t) { return t.is_ptr(); }
bool is_type_array(const typestring &t) { return t.is_array(); }
bool is_type_ptr_or_array(const typestring &t) { return t.is_ptr_or_array(); }
bool is_type_struct(const typestring &t) { return t.is_struct(); }
bool is_type_union(const typestring &t) { return t.is_union(); }
bool is_type_void(const typestring &t) { return t.is_void(); }
bool is_type_func(const typestring &t) { return t.is_func(); }

namespace {

type_t int_type_byte(int nbytes, bool is_signed) {
  switch (nbytes) {
    case 1:
      return is_signed ? BTF_CHAR : BTF_UCHAR;
    case 2:
      return is_signed ? BTF_INT16 : BTF_UINT16;
    case 8:
      return is_signed ? BTF_INT64 : BTF_UINT64;
    // Any width other than 1, 2 or 8 becomes the 4-byte int.
    default:
      return is_signed ? BTF_INT : BTF_UINT;
  }
}

}  // namespace

typestring get_int_type(int nbytes, bool is_signed) {
  // Every number a pass writes asks for one of these: each is made once and handed out by
  // count, not looked up among the shared types again. Never destroyed, like the shared types.
  static const typestring *const made = [] {
    auto *types = new typestring[2][4];
    // The order of these sizes fixes the index computed below; change both together.
    const int sizes[4] = {1, 2, 4, 8};
    for (int sign = 0; sign < 2; ++sign)
      for (int i = 0; i < 4; ++i)
        types[sign][i] = typestring(qtype(1, int_type_byte(sizes[i], sign != 0)));
    return &types[0][0];
  }();
  // Unsigned types fill places 0 to 3 and signed ones 4 to 7. A signed 8-byte integer has index 3
  // and so takes made[7], which is types[1][3].
  int index = nbytes == 1 ? 0 : nbytes == 2 ? 1 : nbytes == 8 ? 3 : 2;
  return made[(is_signed ? 4 : 0) + index];
}

// Like the integers, an unlisted width falls back to 4 bytes, so a 3-byte request gives
// BT_UNK_DWORD.
typestring get_unk_type(int nbytes) {
  type_t b;
  switch (nbytes) {
    case 1:
      b = BT_UNK_BYTE;
      break;
    case 2:
      b = BT_UNK_WORD;
      break;
    case 8:
      b = BT_UNK_QWORD;
      break;
    default:
      b = BT_UNK_DWORD;
      break;
  }
  return typestring(qtype(1, b));
}
