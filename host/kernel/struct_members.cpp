// Structure members: adding, finding, renaming, retyping and deleting, with the database
// notifications for each change.
#include <algorithm>
#include <cstring>
#include <memory>

#include "kernel/database.hpp"
#include "kernel/natural_size.hpp"
#include "loader.hpp"
#include "name.hpp"

namespace {

struc_rec *rec_of(const struc_t *sptr) {
  struc_rec *s = sptr != nullptr ? find_struc_rec(sptr->id) : nullptr;
  return s == sptr ? s : nullptr;
}

size_t index_of(const struc_rec *s, const member_t *mptr) {
  if (mptr >= s->mems.data() && mptr < s->mems.data() + s->mems.size())
    return size_t(mptr - s->mems.data());
  for (size_t i = 0; i < s->mems.size(); ++i)
    if (s->mems[i].id == mptr->id) return i;
  return size_t(-1);
}

struc_rec *owner_of(tid_t mid) {
  auto &owners = db().member_owner;
  auto it = owners.find(mid);
  return it == owners.end() ? nullptr : find_struc_rec(it->second);
}

// The record of member `mid`, its owner looked up once.
const member_rec *member_rec_by_id(tid_t mid) {
  const struc_rec *s = owner_of(mid);
  if (s == nullptr) return nullptr;
  for (size_t i = 0; i < s->mems.size(); ++i)
    if (s->mems[i].id == mid) return &s->info[i];
  return nullptr;
}

// Below this many members a walk over the names costs less than keeping an index of them.
constexpr size_t indexed_names_from = 16;

// The structure's index of member names, made at the first look once the structure is large
// enough; null while a walk is cheaper.
member_name_index *name_index(struc_rec *s) {
  if (s->member_names == nullptr && s->mems.size() >= indexed_names_from) {
    auto index = std::make_unique<member_name_index>();
    index->reserve(s->mems.size() * 2);
    for (size_t i = 0; i < s->mems.size(); ++i) index->assign(s->info[i].name, s->mems[i].id);
    s->member_names = std::move(index);
  }
  return s->member_names.get();
}

bool name_used(struc_rec *s, const char *name, tid_t except) {
  if (const auto *index = name_index(s); index != nullptr) {
    tid_t id = index->find(name);
    return id != BADADDR && id != except;
  }
  for (size_t i = 0; i < s->mems.size(); ++i)
    if (s->info[i].name == name && s->mems[i].id != except) return true;
  return false;
}

// Member names are unique in their structure, so the index holds each once.
void note_member_name(struc_rec *s, const qstring &name, tid_t mid) {
  if (s->member_names != nullptr) s->member_names->assign(name, mid);
}

void forget_member_name(struc_rec *s, const qstring &name) {
  if (s->member_names != nullptr) s->member_names->erase(name);
}

// "field_" and the offset in upper-case hexadecimal, as "field_%X" prints it, without the
// formatting machinery: importers add most members under this name.
qstring default_member_name(ea_t offset) {
  char digits[8];
  size_t n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[offset & 0xF];
    offset >>= 4;
  } while (offset != 0);
  qstring name = "field_";
  while (n > 0) name += digits[--n];
  return name;
}

asize_t natural_size(flags_t flag, const opinfo_t *mt) {
  return isData(flag) ? natural_data_size(flag, mt != nullptr ? mt->tid : BADADDR) : 0;
}

// Index of a member other than `except` whose extent intersects [from, to), or size() when
// none. The members of a structure are sorted by offset and do not overlap one another, so
// only the last member starting before `from` and those starting inside the range can reach
// into it: two binary searches' worth of work, however many members there are.
// Members are most often added after the last one, which is checked before any search: a
// search over a long list would read a line of it far from the end at each of its steps.
size_t first_overlap(const struc_rec *s, ea_t from, ea_t to, tid_t except) {
  auto it = s->mems.empty() || s->mems.back().soff < from
                ? s->mems.end()
                : std::lower_bound(s->mems.begin(), s->mems.end(), from,
                                   [](const member_t &x, ea_t o) { return x.soff < o; });
  if (it != s->mems.begin()) {
    const member_t &before = *(it - 1);
    if (before.id != except && from < before.eoff) return size_t(it - 1 - s->mems.begin());
  }
  for (; it != s->mems.end() && it->soff < to; ++it)
    if (it->id != except) return size_t(it - s->mems.begin());
  return s->mems.size();
}

// Checks an embedded structure: it must exist, must not be or contain the structure itself,
// and the size must be a whole number of it.
bool valid_embedding(const struc_rec *s, flags_t flag, const opinfo_t *mt, asize_t nbytes) {
  if (!isStruct(flag)) return true;
  if (mt == nullptr || get_struc(mt->tid) == nullptr || would_contain_itself(s->id, mt->tid))
    return false;
  asize_t inner = get_struc_size(mt->tid);
  return inner == 0 ? nbytes == 0 : nbytes % inner == 0;
}

void erase_member(struc_rec *s, size_t i) {
  tid_t mid = s->mems[i].id;
  ea_t off = s->mems[i].soff;
  asize_t old_size = get_struc_size(s);
  forget_embedding(s->mems[i], s->info[i].opinfo);
  // The member that makes the declared end gives it up: the structure shrinks with it.
  if (s->declared_size != 0 && s->mems[i].eoff == s->declared_size &&
      s->mems[i].eoff == get_struc_size(s))
    s->declared_size = 0;
  forget_member_name(s, s->info[i].name);
  s->mems.erase(s->mems.begin() + i);
  s->info.erase(s->info.begin() + i);
  s->extents_changed();
  // Union members stay numbered 0..n-1.
  if (s->is_union())
    for (size_t k = i; k < s->mems.size(); ++k) --s->mems[k].soff;
  s->sync();
  db().member_owner.erase(mid);
  structures_changed();
  notify_idb(idb_event::struc_member_deleted, static_cast<struc_t *>(s), mid, off);
  embedders_follow(s, old_size);
}

// A structure that another embeds keeps a member: without one it would have no size, and
// the members embedding it none either.
bool may_erase(const struc_rec *s, size_t count) {
  return count < s->mems.size() || !is_embedded(s->id);
}

}  // namespace

asize_t size_with_member_end(const struc_rec *s, size_t i, ea_t end, bool last) {
  asize_t size = s->declared_size;
  if (s->is_union()) {
    for (size_t k = 0; k < s->mems.size(); ++k)
      size = std::max(size, k == i ? end : s->mems[k].eoff);
    return size;
  }
  // Members do not overlap: the last one ends the structure.
  if (last) return std::max<asize_t>(size, end);
  return s->mems.empty() ? size : std::max(size, s->mems.back().eoff);
}

member_rec *find_member_rec(const member_t *mptr) {
  if (mptr == nullptr) return nullptr;
  struc_rec *s = owner_of(mptr->id);
  if (s == nullptr) return nullptr;
  size_t i = index_of(s, mptr);
  return i == size_t(-1) ? nullptr : &s->info[i];
}

struc_error_t create_struc_member(struc_t *sptr, const char *fieldname, ea_t offset, flags_t flag,
                                  const opinfo_t *mt, asize_t nbytes, tid_t id) {
  struc_rec *s = rec_of(sptr);
  if (s == nullptr) return STRUC_ERROR_MEMBER_STRUCT;
  bool unimem = s->is_union();
  if (unimem)
    offset = ea_t(s->mems.size());  // the member's number
  else if (offset == BADADDR)
    offset = get_max_offset(s);
  qstring name = fieldname != nullptr ? qstring(fieldname) : default_member_name(offset);
  bool frame_name = s->is_frame() && !name.empty() && name[0] == ' ';
  if ((!frame_name && !is_valid_member_name(name.c_str())) || name_used(s, name.c_str(), BADADDR))
    return STRUC_ERROR_MEMBER_NAME;
  if (isStruct(flag) && !valid_embedding(s, flag, mt, 0)) return STRUC_ERROR_MEMBER_STRUCT;
  if (nbytes == 0) nbytes = natural_size(flag, mt);
  ea_t start = unimem ? 0 : offset;
  if (nbytes == 0 || start + uint64(nbytes) > 0xFFFFFFFFull) return STRUC_ERROR_MEMBER_SIZE;
  if (!valid_embedding(s, flag, mt, nbytes)) return STRUC_ERROR_MEMBER_STRUCT;
  if (!unimem && first_overlap(s, offset, offset + nbytes, BADADDR) != s->mems.size())
    return STRUC_ERROR_MEMBER_OFFSET;
  asize_t old_size = get_struc_size(s);
  if (!embedders_can_follow(s, std::max<asize_t>(old_size, start + nbytes)))
    return STRUC_ERROR_MEMBER_SIZE;
  database &d = db();
  if (id == BADADDR) {
    id = allocate_node_number(false);
    if (id == BADNODE) return STRUC_ERROR_MEMBER_STRUCT;
  } else if (d.member_owner.count(id) != 0 || d.nodes.count(id) != 0) {
    return STRUC_ERROR_MEMBER_STRUCT;
  }
  if (d.next_node <= id && id >= FIRST_NODE_NUMBER) d.next_node = id + 1;
  member_t m;
  m.id = id;
  m.soff = offset;
  m.eoff = start + nbytes;
  m.flag = flag;
  m.props = unimem ? MF_UNIMEM : 0;
  member_rec info;
  info.name = name;
  if (mt != nullptr) info.opinfo = *mt;
  // Members stay sorted by offset, union members by number; most go after the last one.
  auto pos = s->mems.empty() || s->mems.back().soff <= offset
                 ? s->mems.end()
                 : std::upper_bound(s->mems.begin(), s->mems.end(), offset,
                                    [](ea_t o, const member_t &x) { return o < x.soff; });
  size_t i = size_t(pos - s->mems.begin());
  s->mems.insert(pos, m);
  s->info.insert(s->info.begin() + i, std::move(info));
  s->sync();
  s->member_added(m.eoff);
  d.member_owner[id] = s->id;
  note_member_name(s, name, id);
  note_embedding(s->mems[i], s->info[i].opinfo);
  structures_changed();
  notify_idb(idb_event::struc_member_created, static_cast<struc_t *>(s), &s->mems[i]);
  embedders_follow(s, old_size);
  return STRUC_ERROR_MEMBER_OK;
}

struc_error_t add_struc_member(struc_t *sptr, const char *fieldname, ea_t offset, flags_t flag,
                               const opinfo_t *mt, asize_t nbytes) {
  return create_struc_member(sptr, fieldname, offset, flag, mt, nbytes, BADADDR);
}

member_t *get_member(const struc_t *sptr, asize_t offset) {
  struc_rec *s = rec_of(sptr);
  if (s == nullptr) return nullptr;
  if (s->is_union()) return offset < s->mems.size() ? &s->mems[offset] : nullptr;
  auto it = std::upper_bound(s->mems.begin(), s->mems.end(), offset,
                             [](asize_t o, const member_t &x) { return o < x.soff; });
  if (it == s->mems.begin()) return nullptr;
  --it;
  return offset < it->eoff ? &*it : nullptr;
}

member_t *get_member_by_name(const struc_t *sptr, const char *membername) {
  struc_rec *s = rec_of(sptr);
  if (s == nullptr || membername == nullptr) return nullptr;
  for (size_t i = 0; i < s->mems.size(); ++i)
    if (s->info[i].name == membername) return &s->mems[i];
  return nullptr;
}

member_t *get_member_by_id(tid_t mid, struc_t **sptr_place) {
  struc_rec *s = owner_of(mid);
  if (s == nullptr) return nullptr;
  for (member_t &m : s->mems) {
    if (m.id == mid) {
      if (sptr_place != nullptr) *sptr_place = s;
      return &m;
    }
  }
  return nullptr;
}

member_t *get_member_by_fullname(const char *fullname, struc_t **sptr_place) {
  if (fullname == nullptr) return nullptr;
  const char *dot = std::strrchr(fullname, '.');
  if (dot == nullptr) return nullptr;
  struc_t *s = get_struc(get_struc_id(qstring(fullname, size_t(dot - fullname)).c_str()));
  member_t *m = get_member_by_name(s, dot + 1);
  if (m != nullptr && sptr_place != nullptr) *sptr_place = s;
  return m;
}

struc_t *get_member_struc(const char *fullname) {
  struc_t *s = nullptr;
  return get_member_by_fullname(fullname, &s) != nullptr ? s : nullptr;
}

ssize_t get_member_name(tid_t mid, char *buf, size_t bufsize) {
  const member_rec *info = member_rec_by_id(mid);
  if (info == nullptr) return -1;
  if (buf != nullptr && bufsize > 0) qstrncpy(buf, info->name.c_str(), bufsize);
  return ssize_t(info->name.size());
}

qstring get_member_name(tid_t mid) {
  const member_rec *info = member_rec_by_id(mid);
  return info == nullptr ? qstring() : info->name;
}

ssize_t get_member_fullname(tid_t mid, char *buf, size_t bufsize) {
  struc_t *s = nullptr;
  member_t *m = get_member_by_id(mid, &s);
  if (m == nullptr) return -1;
  qstring full = get_struc_name(s->id) + "." + find_member_rec(m)->name;
  if (buf != nullptr && bufsize > 0) qstrncpy(buf, full.c_str(), bufsize);
  return ssize_t(full.size());
}

struc_t *get_sptr(const member_t *mptr) {
  member_rec *info = find_member_rec(mptr);
  if (info == nullptr || !isStruct(mptr->flag)) return nullptr;
  return get_struc(info->opinfo.tid);
}

asize_t get_member_size(const member_t *mptr) {
  if (mptr == nullptr) return 0;
  return mptr->unimem() ? mptr->eoff : mptr->eoff - mptr->soff;
}

ssize_t get_member_cmt(tid_t mid, bool repeatable, char *buf, size_t bufsize) {
  member_t *m = get_member_by_id(mid);
  if (m == nullptr) return -1;
  member_rec *info = find_member_rec(m);
  const member_notes &notes = info->read_notes();
  const qstring &cmt = repeatable ? notes.rpt_cmt : notes.cmt;
  if (cmt.empty()) return -1;
  if (buf != nullptr && bufsize > 0) qstrncpy(buf, cmt.c_str(), bufsize);
  return ssize_t(cmt.size());
}

bool set_member_cmt(member_t *mptr, const char *cmt, bool repeatable) {
  member_rec *info = find_member_rec(mptr);
  if (info == nullptr) return false;
  member_notes &notes = info->write_notes();
  (repeatable ? notes.rpt_cmt : notes.cmt) = cmt != nullptr ? cmt : "";
  notify_idb(idb_event::struc_cmt_changed, mptr->id);
  return true;
}

bool set_member_name(struc_t *sptr, ea_t offset, const char *name) {
  struc_rec *s = rec_of(sptr);
  member_t *m = get_member(sptr, offset);
  if (s == nullptr || m == nullptr || !is_valid_member_name(name) || name_used(s, name, m->id))
    return false;
  member_rec *info = find_member_rec(m);
  forget_member_name(s, info->name);
  info->name = name;
  note_member_name(s, info->name, m->id);
  structures_changed();
  notify_idb(idb_event::struc_member_renamed, sptr, m);
  return true;
}

bool set_member_type(struc_t *sptr, ea_t offset, flags_t flag, const opinfo_t *mt, asize_t nbytes) {
  struc_rec *s = rec_of(sptr);
  member_t *m = get_member(sptr, offset);
  if (s == nullptr || m == nullptr) return false;
  if (nbytes == 0) nbytes = natural_size(flag, mt);
  ea_t start = s->is_union() ? 0 : m->soff;
  if (nbytes == 0 || start + uint64(nbytes) > 0xFFFFFFFFull ||
      !valid_embedding(s, flag, mt, nbytes))
    return false;
  if (!s->is_union() && first_overlap(s, start, start + nbytes, m->id) != s->mems.size())
    return false;
  asize_t old_size = get_struc_size(s);
  if (!embedders_can_follow(s, size_with_member_end(s, index_of(s, m), start + nbytes,
                                                    index_of(s, m) + 1 == s->mems.size())))
    return false;
  member_rec *info = find_member_rec(m);
  forget_embedding(*m, info->opinfo);
  m->flag = flag;
  m->eoff = start + nbytes;
  s->extents_changed();
  info->opinfo = mt != nullptr ? *mt : opinfo_t();
  info->clear_type();
  note_embedding(*m, info->opinfo);
  structures_changed();
  notify_idb(idb_event::struc_member_changed, sptr, m);
  embedders_follow(s, old_size);
  return true;
}

bool del_struc_member(struc_t *sptr, ea_t offset) {
  struc_rec *s = rec_of(sptr);
  member_t *m = get_member(sptr, offset);
  if (s == nullptr || m == nullptr || !may_erase(s, 1)) return false;
  erase_member(s, index_of(s, m));
  return true;
}

bool del_struc_members(struc_t *sptr, ea_t off1, ea_t off2) {
  struc_rec *s = rec_of(sptr);
  if (s == nullptr) return false;
  if (s->is_union()) {
    // Numbers off1..off2-1, from the last: deleting one renumbers those after it.
    ea_t last = std::min<ea_t>(off2, ea_t(s->mems.size()));
    if (last <= off1 || !may_erase(s, last - off1)) return false;
    for (ea_t n = last; n > off1; --n) erase_member(s, n - 1);
    return true;
  }
  size_t doomed = 0;
  for (const member_t &m : s->mems) doomed += m.soff >= off1 && m.soff < off2;
  if (!may_erase(s, doomed)) return false;
  bool any = false;
  for (size_t i = 0; i < s->mems.size();) {
    if (s->mems[i].soff >= off1 && s->mems[i].soff < off2) {
      erase_member(s, i);
      any = true;
    } else {
      ++i;
    }
  }
  return any;
}

bool retrieve_member_info(const member_t *mptr, opinfo_t *buf) {
  member_rec *info = find_member_rec(mptr);
  if (info == nullptr || buf == nullptr) return false;
  if (!isStruct(mptr->flag) && !isOff0(mptr->flag) && !isASCII(mptr->flag)) return false;
  *buf = info->opinfo;
  return true;
}

ea_t get_struc_first_offset(const struc_t *sptr) {
  return sptr == nullptr || sptr->memqty == 0 ? BADADDR : sptr->members[0].soff;
}

ea_t get_struc_last_offset(const struc_t *sptr) {
  return sptr == nullptr || sptr->memqty == 0 ? BADADDR : sptr->members[sptr->memqty - 1].soff;
}

ea_t get_struc_next_offset(const struc_t *sptr, ea_t offset) {
  if (sptr == nullptr) return BADADDR;
  const member_t *end = sptr->members + sptr->memqty;
  const member_t *it = std::upper_bound(static_cast<const member_t *>(sptr->members), end, offset,
                                        [](ea_t o, const member_t &m) { return o < m.soff; });
  return it == end ? BADADDR : it->soff;
}

ea_t get_struc_prev_offset(const struc_t *sptr, ea_t offset) {
  if (sptr == nullptr) return BADADDR;
  for (size_t i = sptr->memqty; i > 0; --i)
    if (sptr->members[i - 1].soff < offset) return sptr->members[i - 1].soff;
  return BADADDR;
}
