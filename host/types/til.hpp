// The local type library of a database: numbered types (ordinals 1..N), each with a name,
// its type string, its field-name string and a comment. Names are unique; "#N" is the
// numbered name of ordinal N and finds that ordinal whatever the type is called.
#pragma once
#include <map>
#include <memory>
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
  // Places a type at a given ordinal (database files keep ordinals, since "#N" references
  // depend on them); false when the ordinal or the name is taken by another type.
  bool put(uint32 ordinal, const char *name, const qtype &type, const qtype &fields,
           const char *cmt = nullptr);
  uint32 ordinal_limit() const { return uint32(types.size()) + 1; }  // first unused ordinal
  void clear() { types.clear(); by_name.clear(); }

  // Type strings made from the kernel's structures for names the library lacks. An entry is
  // only ever appended to, so a pointer handed out stays valid while the library lives.
  mutable std::map<qstring, std::vector<std::unique_ptr<std::pair<qtype, qtype>>>> struc_types;
};

// "#N" -> N; 0 when the text is no numbered name.
uint32 parse_numbered_type_name(const char *name);
