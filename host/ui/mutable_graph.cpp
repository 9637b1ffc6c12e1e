// The mutable graph: nodes by number with holes where nodes were deleted, directed edges.
#include <algorithm>

#include "graph.hpp"
#include "ui/graph_view.hpp"
#include "ui/stable_heap.hpp"

// Allocation and release are paired in the class, so a plain delete or a unique_ptr returns the
// memory to the heap it came from.
void *mutable_graph_t::operator new(size_t size) { return ui::stable_alloc(size); }
void mutable_graph_t::operator delete(void *ptr) { ui::stable_free(ptr); }

// Counts existing nodes only, whereas size() includes the holes: three nodes with one deleted give
// 2 and 3.
int mutable_graph_t::node_qty() const {
  return int(std::count(present_.begin(), present_.end(), true));
}

void mutable_graph_t::resize(int n) {
  if (n < 0) n = 0;
  int old = size();
  // Nodes cut off are deleted properly first. Otherwise remaining nodes would keep edges to, or
  // membership in, numbers that no longer exist.
  for (int b = n; b < old; ++b) del_node(b);
  present_.resize(n, true);
  succ_.resize(n);
  pred_.resize(n);
  group_of_.resize(n, -1);
  group_state_.resize(n, 0);
  for (int b = old; b < n; ++b) {
    present_[b] = true;
    group_of_[b] = -1;
    group_state_[b] = 0;
  }
}

// Appends and does not fill holes, so existing numbers keep their meaning: with size 4 and node 1
// deleted, the new node is 4.
int mutable_graph_t::add_node() {
  resize(size() + 1);
  return size() - 1;
}

// Edges go first, while the node still exists: del_edge refuses missing nodes, so clearing
// present_ earlier would make these loops endless. Deleting a group node frees its members and
// keeps them.
bool mutable_graph_t::del_node(int n) {
  if (!exists(n)) return false;
  while (!succ_[n].empty()) del_edge(n, succ_[n].front().dst);
  while (!pred_[n].empty()) del_edge(pred_[n].front(), n);
  if (group_state_[n] != 0) ungroup_members(n);
  // Remembered before it is cleared, for the check on the emptied group below. Groups can be
  // members of groups, so that deletion may continue outwards.
  int group = group_of_[n];
  group_of_[n] = -1;
  present_[n] = false;
  // A group that loses its last node goes with it.
  if (group >= 0 && get_group_members(group).empty()) del_node(group);
  return true;
}

qvector<int> mutable_graph_t::get_group_members(int group) const {
  qvector<int> members;
  if (!is_group_node(group)) return members;
  for (int n = 0; n < size(); ++n)
    if (present_[n] && group_of_[n] == group) members.push_back(n);
  return members;
}

void mutable_graph_t::ungroup_members(int group) {
  for (int n = 0; n < size(); ++n)
    if (group_of_[n] == group) group_of_[n] = -1;
  group_state_[group] = 0;
}

// Returns -1 for an empty list, a missing node, a duplicate or a node already in a group. All this
// is checked before the callback is asked, and a refusal leaves the graph unchanged.
int mutable_graph_t::create_group(const qvector<int> &nodes) {
  if (nodes.empty()) return -1;
  for (size_t i = 0; i < nodes.size(); ++i) {
    int n = nodes[i];
    if (!exists(n) || group_of_[n] >= 0 ||
        std::find(nodes.begin(), nodes.begin() + i, n) != nodes.begin() + i)
      return -1;
  }
  // The callback gets a copy; its edits do not alter which nodes are grouped.
  qvector<int> asked = nodes;
  if (ui::notify_graph(this, grcode_creating_group, this, &asked) != 0) return -1;
  int group = add_node();
  for (int n : nodes) group_of_[n] = group;
  // New groups start collapsed. The states are 0 for a plain node, 1 for expanded and 2 for
  // collapsed.
  group_state_[group] = 2;
  return group;
}

bool mutable_graph_t::delete_group(int group) {
  if (!is_group_node(group) || ui::notify_graph(this, grcode_deleting_group, this, group) != 0)
    return false;
  ungroup_members(group);
  return del_node(group);
}

bool mutable_graph_t::change_group_visibility(int group, bool expand) {
  if (!is_group_node(group) ||
      ui::notify_graph(this, grcode_group_visibility, this, group, expand) != 0)
    return false;
  group_state_[group] = expand ? 1 : 2;
  return true;
}

// Parallel edges and self-loops are accepted. Each edge has one record in succ_[i] and one in
// pred_[j], and the two lists must change together.
bool mutable_graph_t::add_edge(int i, int j, const edge_info_t *ei) {
  if (!exists(i) || !exists(j)) return false;
  succ_[i].push_back({j, ei != nullptr ? *ei : edge_info_t()});
  pred_[j].push_back(i);
  return true;
}

// Removes one edge from i to j; parallel ones stay.
bool mutable_graph_t::del_edge(int i, int j) {
  if (!exists(i) || !exists(j)) return false;
  auto s =
      std::find_if(succ_[i].begin(), succ_[i].end(), [j](const edge_rec &e) { return e.dst == j; });
  if (s == succ_[i].end()) return false;
  succ_[i].erase(s);
  // The find needs no check, as every record in succ_ has its partner in pred_.
  pred_[j].erase(std::find(pred_[j].begin(), pred_[j].end(), i));
  return true;
}

int mutable_graph_t::nsucc(int b) const { return exists(b) ? int(succ_[b].size()) : 0; }
int mutable_graph_t::npred(int b) const { return exists(b) ? int(pred_[b].size()) : 0; }

int mutable_graph_t::succ(int b, int i) const {
  return i >= 0 && i < nsucc(b) ? succ_[b][i].dst : -1;
}

int mutable_graph_t::pred(int b, int i) const { return i >= 0 && i < npred(b) ? pred_[b][i] : -1; }

// The first of parallel edges wins. The pointer leads into succ_, so it must not be kept across
// edge or node changes.
const edge_info_t *mutable_graph_t::get_edge(edge_t e) const {
  if (!exists(e.src)) return nullptr;
  for (const edge_rec &r : succ_[e.src])
    if (r.dst == e.dst) return &r.info;
  return nullptr;
}

qvector<edge_t> mutable_graph_t::edges() const {
  qvector<edge_t> out;
  for (int b = 0; b < size(); ++b)
    for (const edge_rec &r : succ_[b]) out.emplace_back(b, r.dst);
  return out;
}

bool mutable_graph_t::redo_layout() { return ui::graph_layout(this); }

qvector<int> mutable_graph_t::layers() const {
  // Longest path from the nodes without predecessors, relaxed at most size() times so that
  // cycles end; nodes only reachable through a cycle stay on layer 0.
  qvector<int> layer(size(), 0);
  // With edges 0 -> 1, 0 -> 2 and 1 -> 2, node 2 first gets layer 1, then 2 when node 1 is
  // visited; the second round changes nothing and ends the loop. In the cycle 0 -> 1 -> 0 the
  // bound below size() stops at layers 0 and 1.
  for (int round = 0; round < size(); ++round) {
    bool changed = false;
    for (int b = 0; b < size(); ++b)
      for (const edge_rec &r : succ_[b])
        if (r.dst != b && layer[r.dst] < layer[b] + 1 && layer[b] + 1 < size()) {
          layer[r.dst] = layer[b] + 1;
          changed = true;
        }
    if (!changed) break;
  }
  return layer;
}

mutable_graph_t *create_mutable_graph(uval_t id) { return new mutable_graph_t(id); }
void delete_mutable_graph(mutable_graph_t *g) { delete g; }
