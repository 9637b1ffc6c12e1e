// The local type library's bookkeeping: ordinals and the name index.
#include "types/til.hpp"

#include <cstdlib>
#include <cstring>

til_t *idati = nullptr;

// Bounds the library a hostile database file can make us allocate.
constexpr uint32 max_ordinal = 1u << 20;

uint32 parse_numbered_type_name(const char *name) {
  if (name == nullptr || name[0] != '#' || name[1] < '1' || name[1] > '9')
    return 0;
  uint64 n = 0;
  for (const char *p = name + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9')
      return 0;
    n = n * 10 + uint64(*p - '0');
    if (n > 0x7FFFFFFF)
      return 0;
  }
  return uint32(n);
}

uint32 til_t::find(const char *name) const {
  if (name == nullptr || *name == '\0')
    return 0;
  if (uint32 ord = parse_numbered_type_name(name); ord != 0)
    return get(ord) != nullptr ? ord : 0;
  auto it = by_name.find(name);
  return it == by_name.end() ? 0 : it->second;
}

const til_type_t *til_t::get(uint32 ordinal) const {
  if (ordinal == 0 || ordinal > types.size() || !types[ordinal - 1].used())
    return nullptr;
  return &types[ordinal - 1];
}

til_type_t *til_t::get(uint32 ordinal) {
  return const_cast<til_type_t *>(static_cast<const til_t *>(this)->get(ordinal));
}

uint32 til_t::add(const char *name, const qtype &type, const qtype &fields, const char *cmt) {
  // Numbered names are reserved for the ordinals themselves.
  if (name == nullptr || *name == '\0' || name[0] == '#' || by_name.count(name) != 0)
    return 0;
  types.push_back(til_type_t{name, type, fields, cmt != nullptr ? cmt : ""});
  uint32 ord = uint32(types.size());
  by_name.emplace(name, ord);
  return ord;
}

bool til_t::replace(uint32 ordinal, const qtype &type, const qtype &fields, const char *cmt) {
  til_type_t *t = get(ordinal);
  if (t == nullptr)
    return false;
  t->type = type;
  t->fields = fields;
  if (cmt != nullptr)
    t->cmt = cmt;
  return true;
}

bool til_t::put(uint32 ordinal, const char *name, const qtype &type, const qtype &fields,
                const char *cmt) {
  if (ordinal == 0 || ordinal > max_ordinal || name == nullptr || *name == '\0' || name[0] == '#')
    return false;
  if (ordinal <= types.size() && types[ordinal - 1].used())
    return false;
  if (by_name.count(name) != 0)
    return false;
  if (ordinal > types.size())
    types.resize(ordinal);
  types[ordinal - 1] = til_type_t{name, type, fields, cmt != nullptr ? cmt : ""};
  by_name.emplace(name, ordinal);
  return true;
}

bool til_t::remove(uint32 ordinal) {
  til_type_t *t = get(ordinal);
  if (t == nullptr)
    return false;
  by_name.erase(t->name);
  *t = til_type_t{};
  return true;
}
