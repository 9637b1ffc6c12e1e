// The structure list: structures in index order, their names (the names of their netnodes),
// comments and sizes.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "funcs.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"

namespace {

void reindex_from(uval_t first) {
  database &d = db();
  for (uval_t i = first; i < d.struc_order.size(); ++i) d.struc_index[d.struc_order[i]->id] = i;
}

// Structure names may hold what C++ class names hold besides identifier characters
// (templates, scopes), but no blank, control character or '.' (which separates structure and
// member in qualified names), and do not start with a digit.
bool valid_struc_name(const char *name) {
  if (name == nullptr || *name == '\0' || std::isdigit(static_cast<unsigned char>(*name)))
    return false;
  size_t n = std::strlen(name);
  if (n >= MAXNAMELEN) return false;
  for (const char *p = name; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c <= ' ' || c >= 0x7F || c == '.') return false;
  }
  return true;
}

// Structure names are netnode names, and address names are too.
bool name_taken(const char *name) {
  database &d = db();
  return d.node_names.count(name) != 0 || d.name_index.count(name) != 0;
}

// Free among the netnodes and among the local types, which the structure's type joins.
qstring default_struc_name() {
  const til_t &til = *db().til;
  for (uint32 n = 1;; ++n) {
    qstring name = qformat("struc_%u", n);
    if (!name_taken(name.c_str()) && til.by_name.count(name) == 0) return name;
  }
}

// A listed structure's local type takes its name: a fresh ordinal needs the name free among
// the local types; a given ordinal is free, or holds the type of that name being imported.
bool mirror_possible(const til_t &til, const qstring &name, uint32 ordinal) {
  if (name[0] == '#') return false;  // numbered names belong to the ordinals
  uint32 holder = til.mirror_ordinal(name.c_str(), BADADDR);  // a type of its own
  bool taken = til.by_name.count(name) != 0;
  if (ordinal == 0) return !taken && til.has_room();
  if (taken) return holder == ordinal;
  return ordinal < til.ordinal_limit() ? til.types[ordinal - 1].name.empty() : true;
}

// A structure imported from a type of its name becomes that type's mirror once the importer
// has made it whole: until then the types it is laid out from stay as declared.
bool make_mirror(til_t &til, const qstring &name, uint32 ordinal, tid_t id) {
  if (ordinal == 0) return til.add_mirror(name.c_str(), id) != 0;
  if (til.by_name.count(name) != 0) return true;
  return til.put_mirror(ordinal, name.c_str(), id);
}

bool id_in_use(tid_t id) {
  database &d = db();
  return id == BADADDR || d.nodes.count(id) != 0 || d.member_owner.count(id) != 0;
}

}  // namespace

struc_rec *find_struc_rec(tid_t id) {
  auto &strucs = db().strucs;
  auto it = strucs.find(id);
  return it == strucs.end() ? nullptr : it->second.get();
}

void structures_changed() { db().til->structures_changed(); }

tid_t create_struc(uval_t idx, const char *name, bool is_union, tid_t id, bool listed,
                   uint32 ordinal) {
  qstring chosen = name != nullptr ? qstring(name) : default_struc_name();
  if (name_taken(chosen.c_str()) || (listed && !valid_struc_name(chosen.c_str()))) return BADADDR;
  database &d = db();
  if (listed && !mirror_possible(*d.til, chosen, ordinal)) return BADADDR;
  if (id == BADADDR) {
    id = allocate_node_number();
    if (id == BADNODE) return BADADDR;
  } else if (id_in_use(id)) {
    return BADADDR;
  }
  if (id >= d.next_node && id >= FIRST_NODE_NUMBER) d.next_node = id + 1;
  if (listed && !make_mirror(*d.til, chosen, ordinal, id)) return BADADDR;
  netnode_rec &node = d.nodes[id];
  node.name = chosen;
  d.node_names[chosen] = id;
  auto rec = std::make_unique<struc_rec>();
  rec->id = id;
  rec->props = is_union ? SF_UNION : 0;
  struc_rec *s = rec.get();
  d.strucs[id] = std::move(rec);
  if (listed) {
    if (idx > d.struc_order.size()) idx = uval_t(d.struc_order.size());
    d.struc_order.insert(d.struc_order.begin() + idx, s);
    reindex_from(idx);
  }
  structures_changed();
  notify_idb(idb_event::struc_created, id);
  return id;
}

tid_t add_struc(uval_t idx, const char *name, bool is_union) {
  return create_struc(idx, name, is_union, BADADDR, true);
}

size_t get_struc_qty() { return db().struc_order.size(); }

uval_t get_first_struc_idx() { return db().struc_order.empty() ? BADADDR : 0; }

uval_t get_last_struc_idx() {
  size_t n = db().struc_order.size();
  return n == 0 ? BADADDR : uval_t(n - 1);
}

uval_t get_next_struc_idx(uval_t idx) {
  size_t n = db().struc_order.size();
  return idx == BADADDR || size_t(idx) + 1 >= n ? BADADDR : idx + 1;
}

uval_t get_prev_struc_idx(uval_t idx) {
  size_t n = db().struc_order.size();
  return idx == 0 || idx == BADADDR || idx > n ? BADADDR : idx - 1;
}

uval_t get_struc_idx(tid_t id) {
  auto &index = db().struc_index;
  auto it = index.find(id);
  return it == index.end() ? BADADDR : it->second;
}

tid_t get_struc_by_idx(uval_t idx) {
  auto &order = db().struc_order;
  return idx < order.size() ? order[idx]->id : BADADDR;
}

struc_t *get_struc(tid_t id) { return find_struc_rec(id); }

tid_t get_struc_id(const char *name) {
  if (name == nullptr) return BADADDR;
  auto &names = db().node_names;
  auto it = names.find(name);
  if (it == names.end() || find_struc_rec(it->second) == nullptr) return BADADDR;
  return it->second;
}

ssize_t get_struc_name(tid_t id, char *buf, size_t bufsize) {
  if (find_struc_rec(id) == nullptr) return -1;
  return netnode(id).name(buf, bufsize);
}

qstring get_struc_name(tid_t id) {
  const netnode_rec *n = find_struc_rec(id) != nullptr ? find_node(id) : nullptr;
  return n == nullptr ? qstring() : n->name;
}

ssize_t get_struc_cmt(tid_t id, bool repeatable, char *buf, size_t bufsize) {
  struc_rec *s = find_struc_rec(id);
  if (s == nullptr) return -1;
  const qstring &cmt = repeatable ? s->rpt_cmt : s->cmt;
  if (cmt.empty()) return -1;
  if (buf != nullptr && bufsize > 0) qstrncpy(buf, cmt.c_str(), bufsize);
  return ssize_t(cmt.size());
}

bool set_struc_cmt(tid_t id, const char *cmt, bool repeatable) {
  struc_rec *s = find_struc_rec(id);
  if (s == nullptr) return false;
  (repeatable ? s->rpt_cmt : s->cmt) = cmt != nullptr ? cmt : "";
  notify_idb(idb_event::struc_cmt_changed, id);
  return true;
}

// A structure ends at its last member or at its declared size, whichever is further; a union
// is as long as its longest member or its declared size.
asize_t get_struc_size(const struc_t *sptr) {
  if (sptr == nullptr) return 0;
  const struc_rec *s = find_struc_rec(sptr->id);
  asize_t size = s != nullptr ? s->declared_size : 0;
  if (sptr->memqty == 0) return size;
  if (!sptr->is_union()) return std::max(size, sptr->members[sptr->memqty - 1].eoff);
  if (s == sptr) return std::max(size, s->members_extent());
  for (size_t i = 0; i < sptr->memqty; ++i) size = std::max(size, sptr->members[i].eoff);
  return size;
}

asize_t get_struc_size(tid_t id) { return get_struc_size(get_struc(id)); }

ea_t get_max_offset(const struc_t *sptr) {
  if (sptr == nullptr) return 0;
  return sptr->is_union() ? ea_t(sptr->memqty) : get_struc_size(sptr);
}

bool set_struc_declared_size(struc_t *sptr, asize_t size) {
  struc_rec *s = sptr != nullptr ? find_struc_rec(sptr->id) : nullptr;
  if (s == nullptr || s != sptr || s->is_frame()) return false;
  asize_t old_size = get_struc_size(s);
  asize_t declared = s->declared_size;
  s->declared_size = size;
  asize_t new_size = get_struc_size(s);
  s->declared_size = declared;
  if (!embedders_can_follow(s, new_size)) return false;
  s->declared_size = size;
  structures_changed();
  embedders_follow(s, old_size);
  return true;
}

bool del_struc(struc_t *sptr) {
  if (sptr == nullptr) return false;
  struc_rec *s = find_struc_rec(sptr->id);
  if (s == nullptr || s != sptr) return false;
  database &d = db();
  tid_t id = s->id;
  uval_t idx = get_struc_idx(id);
  if (idx != BADADDR) {
    d.struc_order.erase(d.struc_order.begin() + idx);
    d.struc_index.erase(id);
    reindex_from(idx);
  }
  unembed(id);
  for (size_t i = 0; i < s->mems.size(); ++i) {
    forget_embedding(s->mems[i], s->info[i].opinfo);
    d.member_owner.erase(s->mems[i].id);
  }
  if (uint32 ord = d.til->mirror_ordinal(get_struc_name(id).c_str(), id); ord != 0)
    d.til->remove(ord);
  netnode(id).kill();
  d.strucs.erase(id);
  structures_changed();
  notify_idb(idb_event::struc_deleted, id);
  return true;
}

bool set_struc_name(tid_t id, const char *name) {
  struc_rec *s = find_struc_rec(id);
  if (s == nullptr || !valid_struc_name(name)) return false;
  // The local type follows the name; a name another local type has is taken.
  til_t &til = *db().til;
  qstring old = get_struc_name(id);
  uint32 ord = til.mirror_ordinal(old.c_str(), id);
  if (ord != 0 && (name[0] == '#' || !til.rename(ord, name))) return false;
  if (!netnode(id).rename(name)) {
    if (ord != 0) til.rename(ord, old.c_str());
    return false;
  }
  structures_changed();
  notify_idb(idb_event::struc_renamed, static_cast<struc_t *>(s));
  return true;
}

bool set_struc_idx(const struc_t *sptr, uval_t idx) {
  if (sptr == nullptr) return false;
  uval_t cur = get_struc_idx(sptr->id);
  auto &order = db().struc_order;
  if (cur == BADADDR || idx >= order.size()) return false;
  struc_rec *s = order[cur];
  order.erase(order.begin() + cur);
  order.insert(order.begin() + idx, s);
  reindex_from(std::min(cur, idx));
  return true;
}

bool is_frame(const struc_t *sptr) { return sptr != nullptr && sptr->is_frame(); }

// Frames are structures of their own, outside the structure list, named after their
// function as "$ F<address>".
tid_t add_frame(func_t *pfn, asize_t frsize) {
  if (pfn == nullptr || get_func(pfn->startEA) != pfn) return BADADDR;
  if (pfn->frame != BADNODE && get_struc(pfn->frame) != nullptr) return pfn->frame;
  qstring name = qformat("$ F%a", pfn->startEA);
  tid_t id = create_struc(BADADDR, name.c_str(), false, BADADDR, false);
  if (id == BADADDR) return BADADDR;
  find_struc_rec(id)->props |= SF_FRAME;
  if (frsize != 0) add_struc_member(get_struc(id), " s", 0, byteflag(), nullptr, frsize);
  pfn->frame = id;
  pfn->flags |= FUNC_FRAME;
  return id;
}
