// Name resolution, sizes and alignment of decoded types.
#pragma once
#include "types/til.hpp"
#include "types/tnode.hpp"

// The library to use: the given one, else the database's.
const til_t *effective_til(const til_t *til);

// The type a name stands for: a type of the library (by name or "#N"); the structures of the
// structure list are there as their mirrors.
bool lookup_type_name(const til_t *til, const qstring &name, const type_t **type,
                      const p_list **fields);
// Follows references by name until the type is no reference; false when a name is unknown
// or the references go round in a circle.
bool resolve_node(const til_t *til, const tnode_t &node, tnode_t *out);

struct layout_t {
  uint64 size = 0;
  uint32 align = 1;
};
// Size of a base type (integers, booleans, floats, _BYTE to _OWORD) from its byte; 0 for one
// without a size (void, unknown).
uint32 base_type_size(type_t byte);
// Size and alignment; false when unknown (void, functions, unknown names, circles).
bool node_layout(const til_t *til, const tnode_t &node, layout_t *out);
// Member offsets of a struct or union definition (all 0 for unions).
bool udt_layout(const til_t *til, const tnode_t &udt, std::vector<uint64> *offsets, layout_t *out);
// Structure packing of an alignment code (0: the database default; 0 = natural).
uint32 pack_of_align_code(uint32 code);
// Where a value of this type is returned: eax, ax, al, edx:eax or nowhere.
argloc_t default_retloc(const til_t *til, const tnode_t &ret);
// Bytes an argument takes on the stack (4-byte slots).
uint32 stack_slot_size(const til_t *til, const tnode_t &arg);
