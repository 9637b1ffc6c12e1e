// The decompiler's private interface inside the host: the presence switch qhost sets, the
// pieces of the pipeline and the event raising.
#pragma once
#include <functional>

#include "hexrays.hpp"

// A step a pass takes on each expression root of the tree (an expression a statement holds),
// so that a pass that would walk the whole tree on its own rides along another's walk.
using root_step = std::function<void(cexpr_t *root)>;

// Whether the decompiler answers the attach broadcast (qhost `decompiler on|off`). It is
// present by default.
void set_decompiler_present(bool present);
bool decompiler_present();

// Raises an event to every installed callback; the first non-zero answer is returned
// (hxe_maturity and the view events are raised to all callbacks). The code is an int, the
// type an enum argument has after promotion: va_start after an enum parameter is undefined.
int raise_hexrays_event(int code, ...);
// Whether any callback is installed (an event raised now would reach someone).
bool hexrays_callbacks_installed();

// The keys a pseudocode view handles when no callback consumed them (Y: the type of a local
// variable or the function's prototype, N: the name of a local variable); true when taken.
bool handle_view_key(vdui_t *vu, int key, int shift);

// Builds the function's ctree and variables from its pseudocode source and runs the maturity
// pipeline into `func` (which is emptied first). False with the reason in hf.
bool build_cfunc(func_t *pfn, cfunc_t *func, hexrays_failure_t *hf);

// Reclaims abandoned nodes that no live function's tree reaches any more.
void collect_abandoned_nodes();
// Whether nodes were abandoned since the last collection.
bool abandoned_nodes_pending();
// Reclaims the nodes abandoned since the last collection that `root` does not reach, for a
// pass that knows they can hang nowhere else: it abandoned them itself while rewriting `root`
// (none were pending before), and no other tree shares that root's nodes. The collection
// then reads the root alone instead of every live function's tree.
void collect_abandoned_nodes_below(cexpr_t *root);
void register_cfunc(cfunc_t *f);
void unregister_cfunc(cfunc_t *f);

// The type of a global as the database has it (data without one: untyped of its size;
// functions without a prototype: int of unknown arguments), and the untyped one.
typestring object_type(ea_t ea);
typestring untyped_object_type(ea_t ea);

// After the body was read with the types of its source: the variables' own types throughout
// one of its expression roots.
void retype_to_variables(cexpr_t *root);

// Pointer arithmetic from bytes (the ctree as built) to elements (as C reads it) in one
// expression root; once per build, before the simplification.
void count_pointer_arithmetic_in_elements(cexpr_t *root);
// p + n, p -= n... on a pointer whose n counts bytes: n in elements of *p, or (char *)p + n.
void count_bytes_in_elements(cexpr_t *e);

// The type-driven simplification (member accesses, element offsets, redundant casts), on
// pointer arithmetic in elements; to a fixed point, so running it again changes nothing.
// Over the whole tree, or over one expression root (a rewrite stays inside its root).
void simplify_ctree(cfunc_t *func);
void simplify_expression(cexpr_t *root);

// How many items and lines a function prints, closely enough that the vectors of a big
// function are sized once: a vector grown by doubling holds up to twice its lines at the
// moment it grows. An estimate that falls short only costs a regrowth.
struct print_size {
  size_t items = 1;  // the body
  size_t lines = 4;  // header, braces, the blank line after the declarations
  void add_insn(const cinsn_t *i) {
    ++items;
    lines += i->op == cit_block ? 2 : 1;  // a block's braces; a statement's line
  }
  void add_expr() { ++items; }
};

// Prints the function into func->sv (tagged lines) and numbers its items (treeitems).
// `size`: the function's print size when a walk of the caller's has counted it already.
void print_cfunc(cfunc_t *func, const print_size *size = nullptr);

// Fixes the types of an expression that the parser or an edit left empty, from the bottom up.
void derive_types(cexpr_t *e, const lvars_t &vars);

// The member of a structure type (typedefs followed) that starts at `offset`.
bool find_udt_member(const typestring &udt, uint32 offset, type_member_t *out);

// Hands nodes an edit left behind to the reclaimer.
void abandon_expr(cexpr_t *e);
void abandon_arglist(carglist_t *a);
