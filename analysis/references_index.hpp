// The structure references index: which structures embed or refer to which, computed from the
// members of the database's structures. Two halves with their own rebuilds: the backreferences
// (for each structure, the structures that contain it by value and where), which the
// negative-offset casts read, and the graph references (the edges and node numbering of the
// structures graph). Structure edits made outside function frames make the backreferences out
// of date; the next pass that reads them rebuilds them.
#pragma once
#include <vector>

#include "core/sdk.hpp"

// One structure containing another: the container's index in the structure list and the
// contained structure's byte offset in it.
struct backref_t {
  uint32 parent;
  int32 offset;
  bool operator==(const backref_t &r) const = default;
};

// The edge kinds of the structures graph: single bits, filtered by a mask.
constexpr int32 graphref_substructure = 1;    // a member embeds the structure
constexpr int32 graphref_struct_offset = 2;   // a member is an offset based on the structure
constexpr int32 graphref_type_reference = 4;  // a member's type names the structure

// An edge of the structures graph between two structure indices.
struct graphref_t {
  uint32 from;
  uint32 to;
  int32 kind;
  bool operator==(const graphref_t &r) const = default;
};

// Indexed by the contained structure's index: its containers, each entry once, in the order
// the rebuild found them (direct containers first).
extern std::vector<std::vector<backref_t>> backreferences;
// Distinct edges in the order they were found.
extern std::vector<graphref_t> graphreferences;
// Per structure index its graph node number, -1 when it takes part in no edge.
extern std::vector<int32> graph_node_of_struc;
// Per graph node number its structure index, -1 where no node has that number.
extern std::vector<int32> struc_of_graph_node;
extern int32 graph_node_count;

// Called from the database hook when a member of an ordinary structure was created, deleted
// or changed.
void mark_references_stale();
// True from the first such edit until the backreferences are rebuilt.
bool references_are_stale();

// The containers of the structure at `idx`; empty for an index the last rebuild did not know.
const std::vector<backref_t> &backreferences_of(uval_t idx);

// Rebuilds the backreferences when they are stale or the number of structures changed; true
// when it rebuilt them.
bool refresh_backreferences();
// Rebuilds the graph references and the node numbering; true when there is a structure.
bool refresh_graphreferences();

// The rebuild as a request for the host's main-thread execution service.
struct backreferences_thread_t : public exec_request_t {
  int idaapi execute() override;
};
// Runs the backreferences rebuild on the main thread with write access and waits for it.
void request_backreferences_refresh();

// A member's start: 0 for a member of a union (whose numbering is not a byte offset), its
// start offset otherwise.
ea_t member_start(const struc_t *sptr, const member_t &m);
// The structure a member embeds by value, BADADDR when none (a union is not embedded).
tid_t embedded_struc(const member_t &m);
