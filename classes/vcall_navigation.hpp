// Virtual-call navigation in pseudocode: from a member access of a structure to the member in
// the Structures window or, for a table structure, to the function in the slot; recording the
// slot's function as the target of the indirect call.
#pragma once
#include "core/sdk.hpp"

struct vdui_t;
struct cexpr_t;
class typestring;

// The member access (p->m or o.m) under the cursor, or nullptr. *is_call (when given) tells
// whether the access is called (its parent, past one cast, is a call); *caller_ea then gets
// the call's address.
cexpr_t *find_vcall_member(vdui_t &vu, bool *is_call, ea_t *caller_ea);
// A called member access is under the cursor.
bool is_vcall(vdui_t &vu);
// Navigates to the structure of type t at offset; with follow set and a table structure,
// to the function stored in the table slot instead.
bool jump_to_struct(const typestring &t, uval_t offset, bool follow);
// Key J and double click.
bool jump_to_struct_or_vcall(vdui_t &vu);
// Popup "Jump to struct or virtual call": follows the table only for a called member.
bool popup_jump_to_struct_or_vcall(vdui_t &vu);
// Popup "Add virtual call cref".
bool add_vcall_cref(vdui_t &vu);
// Popup "Show VT".
bool show_vt_of_vcall(vdui_t &vu);
