// Negative-offset casts: compiled code reaches an enclosing object from a pointer to a
// structure embedded in it by subtracting the embedding offset, (char *)p - 8. Such a
// subtraction becomes container_of(p, 8), a call typed as a pointer to the enclosing structure
// found in the backreferences (plus the rest of the offset when the subtraction lands inside
// it), so that accesses through it read as the container's fields. Every choice, automatic or
// the user's, is remembered for as long as the module is loaded.
#pragma once
#include <vector>

#include "core/sdk.hpp"

// One remembered choice, keyed by (vartype, offset).
struct negative_cast_t {
  typestring vartype;      // declared type of the variable subtracted from
  typestring parent_type;  // the type of the container_of call
  int32 offset;            // the subtracted number, in bytes
  int32 delta;             // the container's offset of the embedded structure minus `offset`
  bool add_delta;          // the rewrite adds `delta` after the call
};

extern std::vector<negative_cast_t> negative_casts;

// The first remembered choice for the key; nullptr when there is none.
negative_cast_t *find_negative_cast(const typestring &vartype, int32 offset);

// A subtraction x - n with x a variable or a cast of one and n a number.
struct negative_cast_candidate_t {
  cexpr_t *var;        // the variable node
  cexpr_t *cast;       // the cast around it, nullptr when there is none
  cexpr_t *number;     // n
  typestring vartype;  // the variable's declared type
  int32 n;             // n's low 32 bits, signed
};
bool negative_cast_candidate(cexpr_t *e, negative_cast_candidate_t *c);

// Rewrites the subtraction `e` into a container_of call, or leaves it alone.
void convert_negative_cast(cexpr_t *e);

// The pass run on every function when its ctree is built: the backreferences brought up to
// date, then the subtractions of the body rewritten.
struct zero_converter_t : public ctree_parentee_t {
  int idaapi visit_expr(cexpr_t *e) override;
};
void convert_negative_offset_casts(cfunc_t *func);

// The popup predicate: the current item as the right click left it is a container_of name, or
// a subtraction from a pointer to a structure of the database.
bool can_use_negative_cast(vdui_t &vu);
// The command: asks the user for the container type of the subtraction under the cursor, or of
// the container_of call whose name is under it, remembers it and rebuilds the view. True when
// a choice was stored.
bool use_negative_cast(vdui_t &vu);
