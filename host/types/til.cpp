// The local type library's bookkeeping: ordinals and the name index.
#include "types/til.hpp"

#include <cstdlib>
#include <cstring>

#include "loader/size_budget.hpp"

til_t *idati = nullptr;

// Bounds the library a hostile database file can make us allocate; fresh ordinals stay
// within it too, or a database would save ordinals its file cannot be read with.
constexpr uint32 max_ordinal = budget::ORDINALS;

uint32 parse_numbered_type_name(const char *name) {
  if (name == nullptr || name[0] != '#' || name[1] < '1' || name[1] > '9') return 0;
  uint64 n = 0;
  for (const char *p = name + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + uint64(*p - '0');
    if (n > 0x7FFFFFFF) return 0;
  }
  return uint32(n);
}

uint32 til_t::find(const char *name) const {
  if (name == nullptr || *name == '\0') return 0;
  if (uint32 ord = parse_numbered_type_name(name); ord != 0) return get(ord) != nullptr ? ord : 0;
  auto it = by_name.find(name);
  return it == by_name.end() ? 0 : it->second;
}

const til_type_t *til_t::get(uint32 ordinal) const {
  if (ordinal == 0 || ordinal > types.size() || !types[ordinal - 1].used()) return nullptr;
  const til_type_t &t = types[ordinal - 1];
  if (t.is_mirror() && t.made_at != struc_generation && !t.refreshing) refresh(t);
  return &t;
}

// A library is only ever const as a view of the database's; its mirrors are a cache of the
// structures and may be brought up to date through any view.
void til_t::refresh(const til_type_t &entry) const {
  til_type_t &t = const_cast<til_type_t &>(entry);
  t.refreshing = true;
  qtype type, fields;
  make_struc_type(t.struc, &type, &fields);
  t.type = std::move(type);
  t.fields = std::move(fields);
  t.made_at = struc_generation;
  t.refreshing = false;
}

til_type_t *til_t::get(uint32 ordinal) {
  return const_cast<til_type_t *>(static_cast<const til_t *>(this)->get(ordinal));
}

uint32 til_t::add(const char *name, const qtype &type, const qtype &fields, const char *cmt) {
  // Numbered names are reserved for the ordinals themselves.
  if (name == nullptr || *name == '\0' || name[0] == '#' || by_name.count(name) != 0) return 0;
  if (!has_room()) return 0;
  types.push_back(til_type_t{name, type, fields, cmt != nullptr ? cmt : ""});
  uint32 ord = uint32(types.size());
  by_name.emplace(name, ord);
  return ord;
}

bool til_t::replace(uint32 ordinal, const qtype &type, const qtype &fields, const char *cmt) {
  til_type_t *t = get(ordinal);
  if (t == nullptr) return false;
  t->type = type;
  t->fields = fields;
  if (cmt != nullptr) t->cmt = cmt;
  return true;
}

bool til_t::put(uint32 ordinal, const char *name, const qtype &type, const qtype &fields,
                const char *cmt) {
  if (ordinal == 0 || ordinal > max_ordinal || name == nullptr || *name == '\0' || name[0] == '#')
    return false;
  if (ordinal <= types.size() && types[ordinal - 1].used()) return false;
  if (by_name.count(name) != 0) return false;
  if (ordinal > types.size()) types.resize(ordinal);
  types[ordinal - 1] = til_type_t{name, type, fields, cmt != nullptr ? cmt : ""};
  by_name.emplace(name, ordinal);
  return true;
}

void til_t::reserve(uint32 limit) {
  if (limit > 0 && limit - 1 <= max_ordinal && limit - 1 > types.size()) types.resize(limit - 1);
}

uint32 til_t::add_mirror(const char *name, tid_t struc) {
  uint32 ord = add(name, qtype(), qtype());
  if (ord != 0) types[ord - 1].struc = struc;
  return ord;
}

bool til_t::put_mirror(uint32 ordinal, const char *name, tid_t struc) {
  if (!put(ordinal, name, qtype(), qtype())) return false;
  types[ordinal - 1].struc = struc;
  return true;
}

bool til_t::adopt(uint32 ordinal, tid_t struc) {
  til_type_t *t = ordinal <= types.size() && ordinal != 0 ? &types[ordinal - 1] : nullptr;
  if (t == nullptr || !t->used() || t->is_mirror()) return false;
  t->struc = struc;
  t->made_at = 0;
  return true;
}

bool til_t::rename(uint32 ordinal, const char *name) {
  til_type_t *t = ordinal <= types.size() && ordinal != 0 ? &types[ordinal - 1] : nullptr;
  if (t == nullptr || !t->used() || name == nullptr || *name == '\0' || name[0] == '#')
    return false;
  if (t->name == name) return true;
  if (by_name.count(name) != 0) return false;
  by_name.erase(t->name);
  t->name = name;
  by_name.emplace(name, ordinal);
  return true;
}

uint32 til_t::mirror_ordinal(const char *name, tid_t struc) const {
  auto it = name != nullptr ? by_name.find(name) : by_name.end();
  if (it == by_name.end() || types[it->second - 1].struc != struc) return 0;
  return it->second;
}

bool til_t::remove(uint32 ordinal) {
  // No get(): a mirror being removed is not worth making from its structure.
  til_type_t *t = ordinal != 0 && ordinal <= types.size() ? &types[ordinal - 1] : nullptr;
  if (t == nullptr || !t->used()) return false;
  by_name.erase(t->name);
  *t = til_type_t{};
  return true;
}

bool til_t::has_room(size_t count) const {
  return types.size() <= max_ordinal && count <= max_ordinal - types.size();
}
