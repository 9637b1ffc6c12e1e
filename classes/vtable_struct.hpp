// Virtual-table structures: a table of code pointers becomes a structure with one member per
// slot, bound to the table's address by its repeatable comment "@0x<address>".
#pragma once
#include "core/sdk.hpp"

// Builds (or completes) the structure of the table at VT_ea. The structure is named after the
// table's label when that label contains "_VT_", else `name`, else "VT_<address>"; a new one is
// placed at list position idx (BADADDR: at the end). *counter (when given) receives the number
// of slots walked. BADADDR when the first slot holds no function start.
tid_t build_vtable_struct(ea_t VT_ea, const char *name, uval_t idx, int *counter);
// "Add VT" in the Structures window: builds the table structure of the class structure at
// index struc_idx and gives the class structure its member "VT".
bool add_vt(uval_t struc_idx);
// Names the class structure's member at offset 0 "VT" and types it as a pointer to the
// structure vt_name; the member is not retyped when no such structure exists.
void set_vtable_member(struc_t *sptr, const char *vt_name);
// The table address bound to a structure by its repeatable comment.
bool get_vtable_address(tid_t id, ea_t *vt_ea);
// The "@0x" that starts the table address in a structure comment, nullptr when none.
const char *find_vtable_address_mark(const char *cmt);
// Reads the address that follows the '@' of the mark ("0x..." up to a blank).
bool parse_vtable_address(const char *after_at, ea_t *vt_ea);
// Lists the functions of the table of a structure (or of the structure its first member points
// to) in the "virtual table" chooser; a pick opens the function's pseudocode.
bool show_vt(tid_t id);
