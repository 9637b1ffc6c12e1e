// Structures embedded in structures. A member that embeds a structure is a whole number of
// it, so its size follows the embedded structure's: when a structure grows or shrinks, the
// members that embed it grow or shrink with it, and so do the structures that hold them, up
// to the outermost. A change the embedding structures cannot follow (a grown member would run
// into the member after it, a structure would embed itself) is refused before anything
// changes, so every structure stays a whole number of what it embeds and a saved database
// reads back.
#include <algorithm>
#include <set>

#include "kernel/database.hpp"
#include "loader.hpp"

namespace {

constexpr uint64 max_extent = 0xFFFFFFFFull;

struct embedding_t {
  struc_rec *owner;
  size_t index;  // of the member in owner->mems
};

// The members embedding `inner`, grouped by their structure (in id order, so that a walk is
// the same each time).
std::map<tid_t, std::vector<embedding_t>> embeddings_of(tid_t inner) {
  std::map<tid_t, std::vector<embedding_t>> out;
  database &d = db();
  auto it = d.embedders.find(inner);
  if (it == d.embedders.end()) return out;
  for (tid_t mid : it->second) {
    auto owner = d.member_owner.find(mid);
    struc_rec *o = owner != d.member_owner.end() ? find_struc_rec(owner->second) : nullptr;
    if (o == nullptr) continue;
    for (size_t i = 0; i < o->mems.size(); ++i)
      if (o->mems[i].id == mid) out[o->id].push_back({o, i});
  }
  return out;
}

// The member's size once the structure it embeds goes from old_size to new_size.
uint64 followed_size(const member_t &m, asize_t old_size, asize_t new_size) {
  asize_t now = m.unimem() ? m.eoff : m.eoff - m.soff;
  uint64 count = old_size == 0 ? 1 : now / old_size;
  return count * new_size;
}

// The owner's size once its members in `group` take their followed sizes; false when one of
// them would run into the member after it or past the address space.
bool resized_owner(const struc_rec *o, const std::vector<embedding_t> &group, asize_t old_size,
                   asize_t new_size, asize_t *owner_size) {
  uint64 size = o->declared_size;
  std::vector<uint64> ends(o->mems.size());
  for (size_t i = 0; i < o->mems.size(); ++i) ends[i] = o->mems[i].eoff;
  for (const embedding_t &e : group) {
    const member_t &m = o->mems[e.index];
    ends[e.index] = m.get_soff() + followed_size(m, old_size, new_size);
    if (ends[e.index] > max_extent) return false;
    if (!o->is_union() && e.index + 1 < o->mems.size() && ends[e.index] > o->mems[e.index + 1].soff)
      return false;
  }
  if (o->is_union())
    for (uint64 end : ends) size = std::max(size, end);
  else if (!ends.empty())
    size = std::max(size, ends.back());
  *owner_size = asize_t(size);
  return true;
}

bool follow_possible(const struc_rec *s, asize_t old_size, asize_t new_size, int depth) {
  if (old_size == new_size) return true;
  auto groups = embeddings_of(s->id);
  if (groups.empty()) return true;
  // An embedded structure of no size would make its members empty.
  if (new_size == 0 || depth > 64) return false;
  for (const auto &[id, group] : groups) {
    asize_t next = 0;
    const struc_rec *o = group.front().owner;
    if (!resized_owner(o, group, old_size, new_size, &next)) return false;
    if (!follow_possible(o, get_struc_size(o), next, depth + 1)) return false;
  }
  return true;
}

// Whether `outer` is `inner` or is embedded, at any depth, in it.
bool contains(tid_t inner, tid_t outer, std::set<tid_t> *seen) {
  if (inner == outer) return true;
  if (!seen->insert(inner).second) return false;
  const struc_rec *s = find_struc_rec(inner);
  if (s == nullptr) return false;
  for (size_t i = 0; i < s->mems.size(); ++i)
    if (isStruct(s->mems[i].flag) && contains(s->info[i].opinfo.tid, outer, seen)) return true;
  return false;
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

bool would_contain_itself(tid_t outer, tid_t inner) {
  std::set<tid_t> seen;
  return contains(inner, outer, &seen);
}

bool embedders_can_follow(const struc_t *sptr, asize_t new_size) {
  const struc_rec *s = sptr != nullptr ? find_struc_rec(sptr->id) : nullptr;
  return s == nullptr || follow_possible(s, get_struc_size(s), new_size, 0);
}

void embedders_follow(struc_t *sptr, asize_t old_size) {
  struc_rec *s = sptr != nullptr ? find_struc_rec(sptr->id) : nullptr;
  if (s == nullptr) return;
  asize_t new_size = get_struc_size(s);
  if (new_size == old_size || new_size == 0) return;
  for (auto &[id, group] : embeddings_of(s->id)) {
    struc_rec *o = group.front().owner;
    asize_t owner_old = get_struc_size(o);
    for (const embedding_t &e : group) {
      member_t &m = o->mems[e.index];
      m.eoff = m.get_soff() + asize_t(followed_size(m, old_size, new_size));
    }
    structures_changed();
    for (const embedding_t &e : group)
      notify_idb(idb_event::struc_member_changed, static_cast<struc_t *>(o), &o->mems[e.index]);
    embedders_follow(o, owner_old);
  }
}

void unembed(tid_t id) {
  for (auto &[owner_id, group] : embeddings_of(id)) {
    struc_rec *o = group.front().owner;
    for (const embedding_t &e : group) {
      member_t &m = o->mems[e.index];
      forget_embedding(m, o->info[e.index].opinfo);
      m.flag = byteflag();
      o->info[e.index].opinfo = opinfo_t();
      o->info[e.index].type.clear();
      o->info[e.index].fields.clear();
      notify_idb(idb_event::struc_member_changed, static_cast<struc_t *>(o), &m);
    }
  }
  db().embedders.erase(id);
  structures_changed();
}
