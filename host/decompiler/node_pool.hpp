// Storage of the decompiler's heap nodes (expressions, statements, argument lists): slots of
// equal size in aligned slabs. A node costs no heap block of its own, and whether a pointer is
// a node allocated now is answered from the slab's own bitmap, without reading the memory the
// pointer names (a node the plug-in freed itself may be named by a stale child pointer).
#pragma once
#include <cstddef>

void *allocate_node(size_t size);
void free_node(void *p);
// Whether p is the start of a node allocated now (and not freed since).
bool is_live_node(const void *p);
// A mark per live node, for a walk to tell the nodes it looks for from the rest at the cost of
// the pool's own lookup (no set that grows with the tree). Freeing a node clears its mark.
// mark_node: whether p is a live node that was not marked before (it is now).
bool mark_node(const void *p);
// unmark_node: whether p is a live node that was marked (it is no longer).
bool unmark_node(const void *p);
