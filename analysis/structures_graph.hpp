// The "Structures graph" window: the structures of the database as boxes, and as arrows their
// relations from the graph references (embedding, offsets based on a structure, types naming
// one), with a choice of the kinds drawn, GDL export, and the Structures window or the
// virtual table of a box's structure.
#pragma once
#include <string>
#include <vector>

#include "core/sdk.hpp"

// Bit mask of the graph reference kinds drawn.
extern int32 visible_bits;
// The node the viewer last reported as current.
extern int32 graph_current_node;
// The text of each node, by node number.
extern std::vector<std::string> node_texts;

// The structure of a graph node, BADADDR when the node stands for none.
tid_t struc_of_node(int node);

// Opens the window, or closes it when it is open already.
bool show_structures_graph(int unused);

int idaapi structures_graph_callback(void *ud, int code, va_list va);

// The commands of the graph's popup; the user data is the graph viewer.
bool idaapi show_vt_of_graph_node(void *ud);
bool idaapi choose_visible_types(void *ud);
bool idaapi save_structures_graph(void *ud);
