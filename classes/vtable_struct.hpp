// Virtual-table structures: a table of code pointers becomes a structure with one member per
// slot, bound to the table's address by its repeatable comment "@0x<address>".
#pragma once
#include "core/sdk.hpp"

// Builds (or completes) the structure of the table at VT_ea. The structure is named after the
// table's label when that label contains "_VT_", else `name`, else "VT_<address>"; a new one is
// placed at list position idx (BADADDR: at the end). *counter (when given) receives the number
// of slots walked. BADADDR when the first slot holds no function start. A caller that knows
// where the table ends (the next record) gives `end`: no slot is taken from there on.
tid_t build_vtable_struct(ea_t VT_ea, const char *name, uval_t idx, int *counter,
                          ea_t end = BADADDR);
// "Add VT" in the Structures window: builds the table structure of the class structure at
// index struc_idx and gives the class structure its member "VT".
bool add_vt(uval_t struc_idx);
// Names the class structure's member at offset 0 "VT" and types it as a pointer to the
// structure vt_name; the member is not retyped when no such structure exists.
void set_vtable_member(struc_t *sptr, const char *vt_name);
// What reading the table address from a structure's repeatable comment came to: the address,
// no "@0x" in the comment (or no comment), or a mark followed by no address ("0x" and up to
// nine more characters, cut at the first blank).
enum class vtable_address_reading { found, no_mark, not_an_address };
// Reads the table address bound to a structure; *vt_ea is written only when it is found.
// *after_at (when given) receives the comment's text after the mark's '@', for messages.
vtable_address_reading read_vtable_address(tid_t id, ea_t *vt_ea, qstring *after_at = nullptr);
// Whether the structure's comment binds it to a table, and the table's address.
bool get_vtable_address(tid_t id, ea_t *vt_ea);
// Lists the functions of the table of a structure (or of the structure its first member points
// to) in the "virtual table" chooser; a pick opens the function's pseudocode.
bool show_vt(tid_t id);
