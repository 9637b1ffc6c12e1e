// What the pseudocode view's cursor stands on, read from the view's current item as it was
// last refreshed: a caller that acts on a key or a click refreshes the item first, a popup
// predicate reads it as the right click left it.
#pragma once
#include "core/sdk.hpp"

// The expression under the cursor; nullptr on a statement, a declaration, the header or nothing.
cexpr_t *expr_under_cursor(vdui_t &vu);

// The expression under the cursor when its operation is `op`; nullptr otherwise.
cexpr_t *expr_under_cursor(vdui_t &vu, ctype_t op);

// The item that has `item` as an operand in the view's function body; nullptr for the body
// itself, an item of another function, or a view without a function.
citem_t *parent_in_view(vdui_t &vu, const citem_t *item);

// The parent of `item` when it is an expression whose operation is `op`; nullptr otherwise.
cexpr_t *parent_expr_of_kind(vdui_t &vu, const citem_t *item, ctype_t op);

// The parent of `item` seen through at most `max_casts` enclosing casts: with one, `(T)p->m`
// leads from `p->m` to what takes the cast, `(T)(U)p->m` to the outer cast. nullptr when a
// parent is missing on the way.
citem_t *parent_past_casts(vdui_t &vu, const citem_t *item, int max_casts);

// The function argument under the cursor, by its variable in a declaration or the header;
// nullptr on any other item.
lvar_t *argument_under_cursor(vdui_t &vu);

// Whether the cursor is on the function header (the prototype line).
bool on_function_header(vdui_t &vu);
