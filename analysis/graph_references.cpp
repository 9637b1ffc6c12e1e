// The graph references rebuild: one edge per structure, kind and related structure, from the
// members that embed a structure, are offsets based on one, or have a type that names one;
// then the structures that take part get graph node numbers in index order.
#include <unordered_set>

#include "analysis/references_index.hpp"
#include "core/helpers.hpp"

namespace {

struct graphref_hash_t {
  size_t operator()(const graphref_t &e) const {
    uint64 a = (uint64(e.from) << 32) | e.to;
    return std::hash<uint64>()(a * 0x9E3779B97F4A7C15ull ^ uint32(e.kind));
  }
};

class graph_builder_t {
 public:
  void add_edge(uval_t from, uval_t to, int32 kind) {
    mark(from);
    mark(to);
    graphref_t e{uint32(from), uint32(to), kind};
    if (present_.insert(e).second) graphreferences.push_back(e);
  }

 private:
  static void mark(uval_t idx) {
    if (idx < graph_node_of_struc.size()) graph_node_of_struc[idx] = 1;
  }
  std::unordered_set<graphref_t, graphref_hash_t> present_;
};

uval_t index_of(tid_t id) { return id != BADADDR ? get_struc_idx(id) : BADADDR; }

// The structure an offset member is based on.
uval_t offset_base_index(const member_t &m) {
  if (!isOff(m.flag, OPND_ALL)) return BADADDR;
  opinfo_t oi;
  if (!retrieve_member_info(&m, &oi) || oi.ri.target == BADADDR) return BADADDR;
  return index_of(oi.ri.base);
}

// The structure a member's type names. Looking it up may import a local type into the
// structure list.
uval_t type_reference_index(const member_t &m) {
  typestring type;
  if (!get_member_type(&m, &type)) return BADADDR;
  return index_of(struc_id_of_type(type));
}

// The type lookup comes last: it may import a structure, which moves the member records.
void add_member_edges(graph_builder_t &graph, uval_t f, const member_t *m) {
  if (uval_t t = index_of(embedded_struc(*m)); t != BADADDR)
    graph.add_edge(f, t, graphref_substructure);
  if (uval_t b = offset_base_index(*m); b != BADADDR) graph.add_edge(f, b, graphref_struct_offset);
  if (uval_t d = type_reference_index(*m); d != BADADDR)
    graph.add_edge(f, d, graphref_type_reference);
}

void number_nodes() {
  int32 counter = 0;
  for (int32 &entry : graph_node_of_struc) entry = entry != 0 ? counter++ : -1;
  graph_node_count = counter;
  struc_of_graph_node.assign(graph_node_of_struc.size(), -1);
  for (size_t i = 0; i < graph_node_of_struc.size(); ++i)
    if (int32 n = graph_node_of_struc[i]; n >= 0) struc_of_graph_node[size_t(n)] = int32(i);
}

}  // namespace

bool refresh_graphreferences() {
  uint32 started = GetTickCount();
  graphreferences.clear();
  graph_node_of_struc.clear();
  struc_of_graph_node.clear();
  graph_node_count = 0;
  uval_t last = get_last_struc_idx();
  if (last == BADADDR) return false;
  // Room for structures the type lookups import during the walk.
  graph_node_of_struc.assign(2 * (size_t(last) + 1), 0);
  graph_builder_t graph;
  for (uval_t f = get_first_struc_idx(); f != BADADDR; f = get_next_struc_idx(f)) {
    tid_t id = get_struc_by_idx(f);
    // The structure is fetched again per member: an import may have moved its members.
    for (size_t i = 0;; ++i) {
      const struc_t *sptr = get_struc(id);
      if (sptr == nullptr || i >= sptr->memqty) break;
      add_member_edges(graph, f, &sptr->members[i]);
    }
  }
  number_nodes();
  print("%d graphreferences refreshed in %d ms\n", int(graphreferences.size()),
        int(GetTickCount() - started));
  return true;
}
