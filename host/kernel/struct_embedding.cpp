// Structures embedded in structures. A member that embeds a structure is a whole number of
// it, so its size follows the embedded structure's: when a structure grows or shrinks, the
// members that embed it grow or shrink with it, and so do the structures that hold them, up
// to the outermost. A change the embedding structures cannot follow (a grown member would run
// into the member after it, a structure would embed itself) is refused before anything
// changes, so every structure stays a whole number of what it embeds and a saved database
// reads back.
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kernel/database.hpp"
#include "loader.hpp"

namespace {

constexpr uint64 max_extent = 0xFFFFFFFFull;

// The structures whose members embed `id`.
std::vector<struc_rec *> owners_embedding(tid_t id) {
  std::vector<struc_rec *> out;
  database &d = db();
  auto it = d.embedders.find(id);
  if (it == d.embedders.end()) return out;
  std::set<tid_t> seen;
  for (tid_t mid : it->second) {
    auto owner = d.member_owner.find(mid);
    if (owner == d.member_owner.end() || !seen.insert(owner->second).second) continue;
    if (struc_rec *o = find_struc_rec(owner->second)) out.push_back(o);
  }
  return out;
}

// What a change of one structure's size does to the structures around it: every structure
// that embeds it, at any depth, in an order where each comes after all the structures it
// embeds that change too, with its size before and after.
struct resize_plan_t {
  std::map<tid_t, std::pair<asize_t, asize_t>> sizes;  // id -> (before, after)
  std::vector<struc_rec *> order;                      // the embedding structures
};

// The structures embedding `s` at any depth, each after those it embeds (Kahn's order over
// the embedding edges among them).
std::vector<struc_rec *> embedding_order(const struc_rec *s) {
  std::map<tid_t, std::vector<struc_rec *>> up;  // id -> structures embedding it
  std::map<tid_t, int> pending;                  // id -> embedded structures not yet placed
  std::vector<tid_t> todo = {s->id};
  std::set<tid_t> seen = {s->id};
  while (!todo.empty()) {
    tid_t id = todo.back();
    todo.pop_back();
    for (struc_rec *o : owners_embedding(id)) {
      up[id].push_back(o);
      ++pending[o->id];
      if (seen.insert(o->id).second) todo.push_back(o->id);
    }
  }
  std::vector<struc_rec *> order;
  std::vector<tid_t> ready = {s->id};
  while (!ready.empty()) {
    tid_t id = ready.back();
    ready.pop_back();
    for (struc_rec *o : up[id])
      if (--pending[o->id] == 0) {
        order.push_back(o);
        ready.push_back(o->id);
      }
  }
  return order;
}

// The member's end once the structures it may embed take their planned sizes.
uint64 planned_end(const resize_plan_t &plan, const struc_rec *o, size_t i) {
  const member_t &m = o->mems[i];
  if (!isStruct(m.flag)) return m.eoff;
  auto it = plan.sizes.find(o->info[i].opinfo.tid);
  if (it == plan.sizes.end()) return m.eoff;
  auto [before, after] = it->second;
  asize_t now = m.unimem() ? m.eoff : m.eoff - m.soff;
  uint64 count = before == 0 ? 0 : now / before;
  return m.get_soff() + count * after;
}

// Plans the sizes; false when a structure cannot follow: a member would run into the one
// after it or past the address space, or an embedded structure would have no size.
bool make_plan(const struc_rec *s, asize_t before, asize_t after, resize_plan_t *plan) {
  // Most structures are embedded nowhere: nothing to plan, and nothing to record either.
  if (before == after || !is_embedded(s->id)) return true;
  plan->sizes[s->id] = {before, after};
  plan->order = embedding_order(s);
  for (struc_rec *o : plan->order) {
    uint64 size = o->declared_size;
    for (size_t i = 0; i < o->mems.size(); ++i) {
      uint64 end = planned_end(*plan, o, i);
      if (end > max_extent) return false;
      if (!o->is_union() && i + 1 < o->mems.size() && end > o->mems[i + 1].soff) return false;
      if (o->is_union() || i + 1 == o->mems.size()) size = std::max(size, end);
    }
    plan->sizes[o->id] = {get_struc_size(o), asize_t(size)};
  }
  for (const auto &[id, change] : plan->sizes)
    if (change.second == 0 && is_embedded(id)) return false;
  return true;
}

}  // namespace

void note_embedding(const member_t &m, const opinfo_t &oi) {
  if (isStruct(m.flag)) db().embedders[oi.tid].insert(m.id);
}

void forget_embedding(const member_t &m, const opinfo_t &oi) {
  if (!isStruct(m.flag)) return;
  auto &index = db().embedders;
  auto it = index.find(oi.tid);
  if (it == index.end()) return;
  it->second.erase(m.id);
  if (it->second.empty()) index.erase(it);
}

bool is_embedded(tid_t id) { return db().embedders.count(id) != 0; }

// `inner` contains `outer` exactly when it is among the structures embedding `outer`, at any
// depth; a structure nobody embeds is contained in none.
bool would_contain_itself(tid_t outer, tid_t inner) {
  if (outer == inner) return true;
  std::vector<tid_t> todo = {outer};
  std::set<tid_t> seen = {outer};
  while (!todo.empty()) {
    tid_t id = todo.back();
    todo.pop_back();
    for (struc_rec *o : owners_embedding(id)) {
      if (o->id == inner) return true;
      if (seen.insert(o->id).second) todo.push_back(o->id);
    }
  }
  return false;
}

bool embedders_can_follow(const struc_t *sptr, asize_t new_size) {
  // A structure embedded nowhere has nobody to follow it.
  if (sptr == nullptr || !is_embedded(sptr->id)) return true;
  const struc_rec *s = sptr != nullptr ? find_struc_rec(sptr->id) : nullptr;
  resize_plan_t plan;
  return s == nullptr || make_plan(s, get_struc_size(s), new_size, &plan);
}

void embedders_follow(struc_t *sptr, asize_t old_size) {
  if (sptr == nullptr || !is_embedded(sptr->id)) return;
  struc_rec *s = sptr != nullptr ? find_struc_rec(sptr->id) : nullptr;
  if (s == nullptr) return;
  resize_plan_t plan;
  // Checked before the change; a plan that fails now changes nothing rather than half.
  if (!make_plan(s, old_size, get_struc_size(s), &plan) || plan.order.empty()) return;
  std::vector<std::pair<struc_rec *, size_t>> changed;
  for (struc_rec *o : plan.order)
    for (size_t i = 0; i < o->mems.size(); ++i) {
      asize_t end = asize_t(planned_end(plan, o, i));
      if (end == o->mems[i].eoff) continue;
      o->mems[i].eoff = end;
      o->extents_changed();
      changed.emplace_back(o, i);
    }
  structures_changed();
  for (auto [o, i] : changed)
    notify_idb(idb_event::struc_member_changed, static_cast<struc_t *>(o), &o->mems[i]);
}

void unembed(tid_t id) {
  for (struc_rec *o : owners_embedding(id)) {
    for (size_t i = 0; i < o->mems.size(); ++i) {
      member_t &m = o->mems[i];
      if (!isStruct(m.flag) || o->info[i].opinfo.tid != id) continue;
      forget_embedding(m, o->info[i].opinfo);
      m.flag = byteflag();
      o->info[i].opinfo = opinfo_t();
      o->info[i].clear_type();
      notify_idb(idb_event::struc_member_changed, static_cast<struc_t *>(o), &m);
    }
  }
  db().embedders.erase(id);
  structures_changed();
}
