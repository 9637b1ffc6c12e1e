// The public face of the local type library: named and numbered types, and the queries
// (size, alignment, typedef resolution, members) that follow names through it.
#include <charconv>
#include <cstring>

#include "types/resolve.hpp"

namespace {

// Decides which names may enter the library: set_named_type asks it for new names,
// set_numbered_type for each name it is given. Null, empty and over 1024 characters fail. Digits
// pass anywhere but first, so "a1" is accepted and "1a" is not; "#5" fails on its '#', which keeps
// a stored name from looking like a reference to an ordinal.
bool is_identifier(const char *name) {
  if (name == nullptr || *name == '\0' || strlen(name) > 1024) return false;
  for (const char *p = name; *p != '\0'; ++p) {
    char c = *p;
    // What the declaration parser reads back as one name.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
              (p != name && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// The local type of a listed structure is the structure's: it is changed, renamed and
// deleted through the structure, never through the library.
bool is_mirror(const til_t *ti, uint32 ordinal) {
  // Ordinals start at 1, so ordinal 1 is types[0]. Testing for 0 first keeps the subtraction from
  // wrapping when find has reported an unknown name.
  return ordinal != 0 && ordinal <= ti->types.size() && ti->types[ordinal - 1].is_mirror();
}

}  // namespace

// Answers with the ordinal, or 0 when there is no such type. The strings handed out are the
// entry's own storage, so they hold only while that entry stays unchanged. Each output pointer may
// be null.
int get_named_type(const til_t *ti, const char *name, int ntf_flags, const type_t **type,
                   const p_list **fields, const char **cmt, const p_list **fieldcmts,
                   sclass_t *sclass, uint32 *value) {
  ti = effective_til(ti);
  if (ti == nullptr || (ntf_flags & NTF_TYPE) == 0) return 0;
  uint32 ord = ti->find(name);
  const til_type_t *t = ti->get(ord);
  if (t == nullptr) return 0;
  if (type != nullptr) *type = t->type.c_str();
  if (fields != nullptr) *fields = t->fields.c_str();
  if (cmt != nullptr) *cmt = t->cmt.c_str();
  // Field comments are not stored (set_named_type drops its argument), so the caller gets an empty
  // list instead of a null pointer.
  if (fieldcmts != nullptr) *fieldcmts = (const p_list *)"";
  if (sclass != nullptr) *sclass = sc_type;
  if (value != nullptr) *value = 0;
  return int(ord);
}

// Adds a type or, with NTF_REPLACE, changes an existing one. The three unnamed parameters are
// accepted to fit the signature and are ignored. A null library means the database's own.
bool set_named_type(til_t *ti, const char *name, int ntf_flags, const type_t *ptr,
                    const p_list *fields, const char *cmt, const p_list *, const sclass_t *,
                    const uint32 *) {
  if (ti == nullptr) ti = idati;
  if (ti == nullptr || (ntf_flags & NTF_TYPE) == 0 || !is_valid_type(ptr)) return false;
  qtype t(ptr), f(fields != nullptr ? fields : (const p_list *)"");
  // A known name is replaced under the ordinal it already has, so references by number still lead
  // to it. Mirrors are refused here even with NTF_REPLACE.
  if (uint32 ord = ti->find(name); ord != 0)
    return (ntf_flags & NTF_REPLACE) != 0 && !is_mirror(ti, ord) && ti->replace(ord, t, f, cmt);
  // Reached only for a name the library does not hold yet.
  if (!is_identifier(name)) return false;
  return ti->add(name, t, f, cmt) != 0;
}

bool del_named_type(til_t *ti, const char *name, int ntf_flags) {
  if (ti == nullptr) ti = idati;
  if (ti == nullptr || (ntf_flags & NTF_TYPE) == 0) return false;
  uint32 ord = ti->find(name);
  return !is_mirror(ti, ord) && ti->remove(ord);
}

uint32 get_type_ordinal(const til_t *ti, const char *name) {
  ti = effective_til(ti);
  return ti != nullptr ? ti->find(name) : 0;
}

// Because ordinals start at 1, this count is also the highest one: a walk over the library runs
// from 1 up to and including it.
uint32 get_ordinal_qty(const til_t *ti) {
  ti = effective_til(ti);
  return ti != nullptr ? uint32(ti->types.size()) : 0;
}

const char *get_numbered_type_name(const til_t *ti, uint32 ordinal) {
  ti = effective_til(ti);
  const til_type_t *t = ti != nullptr ? ti->get(ordinal) : nullptr;
  return t != nullptr ? t->name.c_str() : nullptr;
}

bool get_numbered_type(const til_t *ti, uint32 ordinal, const type_t **type,
                       const p_list **fields) {
  ti = effective_til(ti);
  const til_type_t *t = ti != nullptr ? ti->get(ordinal) : nullptr;
  if (t == nullptr) return false;
  if (type != nullptr) *type = t->type.c_str();
  if (fields != nullptr) *fields = t->fields.c_str();
  return true;
}

bool set_numbered_type(til_t *ti, uint32 ordinal, int ntf_flags, const char *name,
                       const type_t *type, const p_list *fields, const char *cmt) {
  if (ti == nullptr) ti = idati;
  if (ti == nullptr || !is_valid_type(type) || !is_identifier(name)) return false;
  qtype t(type), f(fields != nullptr ? fields : (const p_list *)"");
  if (const til_type_t *old = ti->get(ordinal); old != nullptr) {
    // An occupied ordinal can only get a new definition of the same name; this call never renames
    // an entry.
    if ((ntf_flags & NTF_REPLACE) == 0 || old->name != name || old->is_mirror()) return false;
    return ti->replace(ordinal, t, f, cmt);
  }
  return ti->put(ordinal, name, t, f, cmt);
}

size_t create_numbered_type_name(int32 ord, char *buf, size_t bufsize) {
  if (ord <= 0 || buf == nullptr || bufsize == 0) return 0;
  // "#%d" without the formatter: every numbered type reference a pass makes is named here.
  char text[12] = "#";
  // The buffer always suffices: '#' and the ten digits of 2147483647 make 11 characters. For 42
  // the end pointer is text + 3, so n is 3.
  const size_t n = size_t(std::to_chars(text + 1, text + sizeof(text), ord).ptr - text);
  // "#42" needs 4 bytes with its terminator. A shorter buffer gets an empty string, never a cut
  // number, which would name a different type.
  if (n + 1 > bufsize) {
    buf[0] = '\0';
    return 0;
  }
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  return n;
}

size_t get_type_size(const til_t *ti, const type_t *ptr) {
  // A base type, the type of most numbers and variables, is sized from its first byte as its
  // decoded layout would be, without decoding it.
  if (ptr != nullptr && ptr[0] != 0 && (ptr[0] & TYPE_BASE_MASK) < BT_PTR) {
    const uint32 size = base_type_size(ptr[0]);
    // Void and unknown types have size 0 in the table and are reported as BADSIZE, just as
    // node_layout would refuse them.
    return size != 0 ? size_t(size) : BADSIZE;
  }
  tnode_t node;
  const type_t *p = ptr;
  layout_t l;
  if (ptr == nullptr || !decode_type(&p, nullptr, &node) || !node_layout(ti, node, &l))
    return BADSIZE;
  return size_t(l.size);
}

// Failure is 0 here, not BADSIZE as in get_type_size; a real alignment is at least 1.
size_t get_type_align(const til_t *ti, const type_t *ptr) {
  tnode_t node;
  const type_t *p = ptr;
  layout_t l;
  if (ptr == nullptr || !decode_type(&p, nullptr, &node) || !node_layout(ti, node, &l)) return 0;
  return l.align;
}

// Follows names through the encoded bytes without decoding whole types. A type that is no typedef
// comes back as the same pointer; otherwise the result points into the library's storage.
const type_t *resolve_typedef(const til_t *ti, const type_t *ptr) {
  const type_t *cur = ptr;
  for (int depth = 0; cur != nullptr && is_type_typedef(cur[0]); ++depth) {
    qstring name;
    const p_list *f;
    // The depth limit ends circles such as A naming B and B naming A, which then give null like an
    // unknown name.
    if (depth > 64 || !get_type_ref_name(cur, &name) || !lookup_type_name(ti, name, &cur, &f))
      return nullptr;
  }
  return cur;
}

const type_t *remove_ptr_or_array(const til_t *ti, const type_t *type) {
  const type_t *t = resolve_typedef(ti, type);
  if (t == nullptr) return nullptr;
  // The pointed-to type follows the pointer's byte directly; a terminator in its place means the
  // string is cut short.
  if (is_type_ptr(t[0])) return t[1] != 0 ? t + 1 : nullptr;
  if (is_type_array(t[0])) {
    const type_t *p = t + 1;
    if ((t[0] & TYPE_FLAGS_MASK) == BTMT_NONBASED) {
      if (get_dt(&p) < 0) return nullptr;
    } else {
      const type_t *q = p;
      // The result of get_de is not looked at; a pointer that has not moved is what tells that
      // nothing could be read.
      get_de(&p);
      if (p == q) return nullptr;
    }
    return *p != 0 ? p : nullptr;
  }
  return nullptr;
}

bool get_udt_members(const til_t *ti, const type_t *type, const p_list *fields,
                     qvector<type_member_t> *members, bool *is_union) {
  tnode_t node, udt;
  if (!decode_type(type, fields, &node) || !resolve_node(ti, node, &udt) ||
      udt.kind != tnode_t::UDT)
    return false;
  std::vector<uint64> offsets;
  layout_t l;
  // One member of unknown size fails the whole query, before any output is written.
  if (!udt_layout(ti, udt, &offsets, &l)) return false;
  if (is_union != nullptr) *is_union = udt.is_union();
  if (members != nullptr) {
    members->clear();
    for (size_t i = 0; i < udt.sub.size(); ++i) {
      type_member_t m;
      m.name = udt.names[i];
      m.offset = uint32(offsets[i]);
      layout_t ml;
      // The result can be ignored: udt_layout has just laid out this same member, so it succeeds
      // again.
      node_layout(ti, udt.sub[i], &ml);
      m.size = uint32(ml.size);
      // Each member gets encoded strings of its own, so a nested definition can be handed on as a
      // complete type.
      encode_type(udt.sub[i], &m.type, &m.fields);
      members->push_back(std::move(m));
    }
  }
  return true;
}
