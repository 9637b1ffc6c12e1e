// The local type library of a database: numbered types (ordinals 1..N), each with a name,
// its type string, its field-name string and a comment. Names are unique; "#N" is the
// numbered name of ordinal N and finds that ordinal whatever the type is called.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "typeinf.hpp"

struct til_type_t {
  qstring name;    // empty for a deleted ordinal (the ordinal is not reused)
  qtype type;
  qtype fields;
  qstring cmt;
  bool used() const { return !name.empty(); }
};

struct til_t {
  std::vector<til_type_t> types;        // types[ordinal - 1]
  std::map<qstring, uint32> by_name;    // name -> ordinal

  // Ordinal of a name or of a "#N" numbered name; 0 when absent.
  uint32 find(const char *name) const;
  const til_type_t *get(uint32 ordinal) const;
  til_type_t *get(uint32 ordinal);
  // Adds a new type under a fresh ordinal; 0 when the name is empty or already taken.
  uint32 add(const char *name, const qtype &type, const qtype &fields, const char *cmt = nullptr);
  // Replaces the type of an existing ordinal (the name stays).
  bool replace(uint32 ordinal, const qtype &type, const qtype &fields, const char *cmt = nullptr);
  bool remove(uint32 ordinal);
  uint32 ordinal_limit() const { return uint32(types.size()) + 1; }  // first unused ordinal
  void clear() { types.clear(); by_name.clear(); }
};

// "#N" -> N; 0 when the text is no numbered name.
uint32 parse_numbered_type_name(const char *name);
