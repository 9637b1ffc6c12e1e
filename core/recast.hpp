// "recast item": removes a cast the decompiler had to insert, by retyping what is under the cursor.
#pragma once
#include "core/sdk.hpp"

// v = (T)e with the cursor on v: true when the shape holds; *out (when given) gets e's type.
bool can_recast_var(vdui_t &vu, typestring *out);
// Gives v the type of e.
bool recast_var(vdui_t &vu);
// (T)p->m with the cursor on m: with apply false only tests the shape; with apply true the
// member m of p's structure takes the type T.
bool recast_member(vdui_t &vu, bool apply);
