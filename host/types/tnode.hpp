// A decoded type string: the tree the parser builds and the printer and the layout walk.
// Encoding and decoding are exact inverses for well-formed type strings.
#pragma once
#include <vector>

#include "typeinf.hpp"

struct tnode_t {
  enum kind_t : uchar { BASE, PTR, ARRAY, FUNC, UDT, ENUM, REF };
  kind_t kind = BASE;
  type_t byte = BT_UNK;        // the type byte as stored (with const/volatile)
  std::vector<tnode_t> sub;    // PTR, ARRAY: [target]; FUNC: [ret, args...]; UDT: members
  std::vector<qstring> names;  // FUNC: argument names; UDT: member names; ENUM: constants
  std::vector<argloc_t> locs;  // FUNC with explicit locations: [ret, args...]
  std::vector<uint32> values;  // ENUM constants
  uint32 count = 0;            // ARRAY: element count; UDT: alignment code; ENUM: size
  uchar cc = 0;                // FUNC: convention byte
  qstring ref_name;            // REF: the referenced name

  type_t base_byte() const { return type_t(byte & ~TYPE_MODIF_MASK); }
  bool is_union() const { return (byte & TYPE_FLAGS_MASK) == BTMT_UNION; }
  bool has_locations() const { return kind == FUNC && (cc & CM_CC_MASK) >= CM_CC_SPECIALE; }
  bool is_varargs() const {
    return kind == FUNC &&
           ((cc & CM_CC_MASK) == CM_CC_ELLIPSIS || (cc & CM_CC_MASK) == CM_CC_SPECIALE);
  }
  size_t argc() const { return kind == FUNC ? sub.size() - 1 : 0; }
};

// Decodes one type (and its field names, which may run short: missing names are empty).
// Returns false for a malformed string. *ptype/*pfields advance past what was read.
bool decode_type(const type_t **ptype, const p_list **pfields, tnode_t *out);
bool decode_type(const type_t *type, const p_list *fields, tnode_t *out);  // exactly one type
// Appends the encoding of node; false when a count does not fit its encoding.
bool encode_type(const tnode_t &node, qtype *type, qtype *fields);

tnode_t make_base(type_t byte);
tnode_t make_ptr(tnode_t target);
tnode_t make_ref(type_t byte, const qstring &name);

// Argument locations.
void append_argloc(qtype *type, const argloc_t &loc);
bool get_argloc(const type_t **ptype, argloc_t *loc);
