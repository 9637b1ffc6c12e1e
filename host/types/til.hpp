// The local type library of a database: numbered types (ordinals 1..N), each with a name,
// its type string, its field-name string and a comment. Names are unique; "#N" is the
// numbered name of ordinal N and finds that ordinal whatever the type is called.
//
// Every structure of the structure list has a local type of its own name, its mirror: the
// structure owns the definition and the mirror's type string is made from the structure's
// members whenever it is read after a structure changed. The kernel creates, renames and
// removes mirrors with their structures; the library's public functions leave them alone.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "typeinf.hpp"

struct til_type_t {
  qstring name;  // empty for a deleted ordinal (the ordinal is not reused)
  qtype type;
  qtype fields;
  qstring cmt;
  tid_t struc = BADADDR;  // the structure this type mirrors; BADADDR: a type of its own
  // Mirrors only: the structure generation `type` and `fields` were made at.
  uint64 made_at = 0;
  bool refreshing = false;  // being made, so that structures embedding each other end
  bool used() const { return !name.empty(); }
  bool is_mirror() const { return struc != BADADDR; }
};

struct til_t {
  std::vector<til_type_t> types;      // types[ordinal - 1]
  std::map<qstring, uint32> by_name;  // name -> ordinal

  // Ordinal of a name or of a "#N" numbered name; 0 when absent.
  uint32 find(const char *name) const;
  // The type of an ordinal; a mirror is brought up to date with its structure first.
  const til_type_t *get(uint32 ordinal) const;
  til_type_t *get(uint32 ordinal);
  // Adds a new type under a fresh ordinal; 0 when the name is empty or already taken, or
  // when the library is full.
  uint32 add(const char *name, const qtype &type, const qtype &fields, const char *cmt = nullptr);
  // Replaces the type of an existing ordinal (the name stays).
  bool replace(uint32 ordinal, const qtype &type, const qtype &fields, const char *cmt = nullptr);
  bool remove(uint32 ordinal);
  // Places a type at a given ordinal (database files keep ordinals, since "#N" references
  // depend on them); false when the ordinal or the name is taken by another type.
  bool put(uint32 ordinal, const char *name, const qtype &type, const qtype &fields,
           const char *cmt = nullptr);
  uint32 ordinal_limit() const { return uint32(types.size()) + 1; }  // first unused ordinal
  // Whether `count` fresh ordinals are left: the library holds no more ordinals than a
  // database file may name.
  bool has_room(size_t count = 1) const;
  // Keeps the ordinals below `limit` from being handed out as fresh ones (a database file
  // places its types at the ordinals it names).
  void reserve(uint32 limit);
  void clear() {
    types.clear();
    by_name.clear();
  }

  // Mirrors of structures. A structure is made the mirror of a fresh ordinal (0: the name is
  // taken), of a given free ordinal (database files), or of the type of its own name it was
  // imported from (`adopt`: that type's definition now comes from the structure).
  uint32 add_mirror(const char *name, tid_t struc);
  bool put_mirror(uint32 ordinal, const char *name, tid_t struc);
  bool adopt(uint32 ordinal, tid_t struc);
  bool rename(uint32 ordinal, const char *name);
  // The ordinal mirroring a structure of this name; 0 when there is none.
  uint32 mirror_ordinal(const char *name, tid_t struc) const;
  // Every structure change makes the mirrors out of date.
  void structures_changed() { ++struc_generation; }

 private:
  uint64 struc_generation = 1;
  void refresh(const til_type_t &t) const;
};

// The type string of a listed structure: its members at their offsets, gaps as byte arrays;
// an empty structure is an incomplete struct (a reference to its own name).
void make_struc_type(tid_t id, qtype *type, qtype *fields);

// "#N" -> N; 0 when the text is no numbered name.
uint32 parse_numbered_type_name(const char *name);
