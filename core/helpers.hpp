// Small operations shared by the commands: output, type queries, the structure behind a type,
// references to numbered types, variable typing with the acceptance check, the name under the
// cursor, moving a line viewer, and a variable's index.
#pragma once
#include "core/sdk.hpp"

// Formats into the host's output window; adds no line end.
int print(const char *format, ...);

// A typedef reference to `name` through its numbered name "#N", so the reference survives a
// rename of the type.
typestring numbered_type_ref(const char *name);

// The structure a type is about: the structure itself, a pointer to it, an array of it, any
// nesting of those, or a typedef of it. A structure known only to the local types is imported
// into the structure list. BADADDR for anything else.
tid_t struc_id_of_type(const typestring &type);

bool is_union_struc(tid_t id);

// Types the variable through the view when the decompiler says the variable accepts the type;
// prints "type not accepted" otherwise. False when any of the three is missing.
bool set_var_type(vdui_t *vu, lvar_t *lv, const typestring *type);

// The name of what the cursor is on: a local variable or a named global object. The outputs
// (any may be nullptr) are written only when a name was found: *var gets the variable or
// nullptr, *ea the object's address or BADADDR.
bool name_under_cursor(vdui_t &vu, qstring *name, lvar_t **var, ea_t *ea);

// Moves a viewer of text lines to `line`, at column x and screen row y. False when the viewer
// has no keyboard position or is not line-based.
bool jump_to_line(TCustomControl *viewer, int line, int x, int y);

// Position of `lv` in `lvars`. The variable must be one of the list: anything else is a broken
// invariant of the caller and stops the host.
int lvar_index(lvars_t *lvars, const lvar_t *lv);

// Type queries, typedefs followed.
bool is_ptr_type(const typestring &type);
bool is_array_type(const typestring &type);
bool is_ptr_or_array_type(const typestring &type);
bool is_struct_type(const typestring &type);
// The pointed-to or element type in place; false (unchanged) when the type is neither.
bool strip_ptr_or_array(typestring *type);
// Every pointer and array level removed in place, typedefs followed at each level. False when
// a level could not be removed, or the levels do not end (a typedef that refers to a pointer to
// itself); the type is then as far as the stripping got.
bool strip_ptr_and_array_levels(typestring *type);
// Size in bytes, BADSIZE when unknown.
size_t type_size(const typestring &type);
