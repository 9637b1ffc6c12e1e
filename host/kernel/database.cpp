// The current database and the swap that installs a database built aside.
#include "kernel/database.hpp"

#include <algorithm>

idainfo inf;
processor_t ph;

database::database() : til(std::make_unique<til_t>()) {}
database::~database() = default;

namespace {
std::unique_ptr<database> &current_slot() {
  static std::unique_ptr<database> current = std::make_unique<database>();
  return current;
}
}  // namespace

// The database current_slot() holds, kept at hand: db() runs on nearly every call into the
// kernel, several times per byte a loader marks.
database *active = nullptr;

database &db() {
  if (active == nullptr) active = current_slot().get();
  if (idati == nullptr) idati = active->til.get();
  return *active;
}

std::unique_ptr<database> swap_database(std::unique_ptr<database> next) {
  if (next == nullptr) next = std::make_unique<database>();
  auto &slot = current_slot();
  slot->saved_inf = inf;
  slot->saved_ph = ph;
  std::unique_ptr<database> previous = std::move(slot);
  slot = std::move(next);
  active = slot.get();
  inf = slot->saved_inf;
  ph = slot->saved_ph;
  idati = slot->til.get();
  return previous;
}

segment_rec *find_segment_rec(ea_t ea) {
  database &d = db();
  auto &segs = d.segments;
  // Segments never overlap, so the one that holds `ea` is the one the search would find.
  if (d.last_segment < segs.size() && segs[d.last_segment]->seg.contains(ea))
    return segs[d.last_segment].get();
  auto it = std::upper_bound(
      segs.begin(), segs.end(), ea,
      [](ea_t a, const std::unique_ptr<segment_rec> &s) { return a < s->seg.startEA; });
  if (it == segs.begin()) return nullptr;
  --it;
  if (!(*it)->seg.contains(ea)) return nullptr;
  d.last_segment = size_t(it - segs.begin());
  return it->get();
}

flags_t *flag_slot(ea_t ea) {
  segment_rec *s = find_segment_rec(ea);
  return s == nullptr ? nullptr : &s->flags[ea - s->seg.startEA];
}

// Numbers come from FIRST_NODE_NUMBER up to the last one below BADNODE. A database whose
// counter stands at the end of that space (a file may say so) goes on with the lowest free
// number inside it, so a fresh netnode never wraps to 0 and becomes an address.
nodeidx_t allocate_node_number(bool make_node) {
  database &d = db();
  auto in_use = [&d](nodeidx_t n) { return d.nodes.count(n) != 0 || d.member_owner.count(n) != 0; };
  auto inside = [](nodeidx_t n) { return n >= FIRST_NODE_NUMBER && n != BADNODE; };
  if (!inside(d.next_node)) d.next_node = FIRST_NODE_NUMBER;
  const nodeidx_t start = d.next_node;
  while (in_use(d.next_node)) {
    ++d.next_node;
    if (!inside(d.next_node)) d.next_node = FIRST_NODE_NUMBER;
    if (d.next_node == start) return BADNODE;  // every number is taken
  }
  nodeidx_t n = d.next_node++;
  if (make_node) d.nodes[n];
  return n;
}

netnode_rec *find_node(nodeidx_t num) {
  auto &nodes = db().nodes;
  auto it = nodes.find(num);
  return it == nodes.end() ? nullptr : &it->second;
}
