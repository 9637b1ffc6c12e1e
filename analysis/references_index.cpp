/*
 * Holds the storage behind both halves of the index and small lookups over it; the lookups never
 * rebuild anything, so callers must refresh first to see current structures.
 */
#include "analysis/references_index.hpp"

std::vector<std::vector<backref_t>> backreferences;
std::vector<graphref_t> graphreferences;
std::vector<int32> graph_node_of_struc;
std::vector<int32> struc_of_graph_node;
int32 graph_node_count = 0;

const std::vector<backref_t> &backreferences_of(uval_t idx) {
  // Static, so the returned reference outlives the call.
  static const std::vector<backref_t> none;
  return idx < backreferences.size() ? backreferences[idx] : none;
}

ea_t member_start(const struc_t *sptr, const member_t &m) {
  return sptr->is_union() ? 0 : m.get_soff();
}

tid_t embedded_struc(const member_t &m) {
  const struc_t *inner = get_sptr(&m);
  return inner != nullptr && !inner->is_union() ? inner->id : BADADDR;
}
