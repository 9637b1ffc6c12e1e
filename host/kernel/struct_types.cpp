// Types of structure members: which data flags represent a type, and retyping a member in
// the compatible and the destructive mode.
#include "kernel/database.hpp"
#include "loader.hpp"

namespace {

// Name of the structure or union a type designates (through typedef references), empty
// when it designates none or an unnamed one. Structures of the list are local types too.
qstring struct_name_of(const til_t *til, const type_t *type) {
  const type_t *t = type;
  for (int depth = 0; t != nullptr && depth < 64; ++depth) {
    qstring name;
    if (!get_type_ref_name(t, &name)) return {};
    if (!is_type_typedef(t[0])) return name;  // struct or union reference by name
    const type_t *next = nullptr;
    if (get_named_type(til, name.c_str(), NTF_TYPE, &next) == 0 || next == nullptr)
      return get_struc_id(name.c_str()) != BADADDR ? name : qstring();
    if (is_type_struct(next[0]) && !get_type_ref_name(next, nullptr))
      return name;  // a typedef of the definition itself names the structure
    t = next;
  }
  return {};
}

// The data unit of a type: an array is data of its element's unit ("char x[8]" is 8 bytes,
// not a qword).
size_t element_size(const til_t *til, const type_t *type, size_t size) {
  const type_t *t = resolve_typedef(til, type);
  for (int depth = 0; t != nullptr && is_type_array(t[0]) && depth < 64; ++depth)
    t = resolve_typedef(til, remove_ptr_or_array(til, t));
  if (t == nullptr) return size;
  if (is_type_struct(t[0]))
    return 1;  // structures in an array that is no structure member are bytes
  size_t n = get_type_size(til, t);
  return n == BADSIZE || n == 0 ? size : n;
}

flags_t flags_of_size(size_t size) {
  switch (size) {
    case 1:
      return byteflag();
    case 2:
      return wordflag();
    case 4:
      return dwrdflag();
    case 8:
      return qwrdflag();
    default:
      return byteflag();  // an array of bytes
  }
}

size_t member_index(const struc_rec *s, const member_t *mptr) {
  for (size_t i = 0; i < s->mems.size(); ++i)
    if (s->mems[i].id == mptr->id) return i;
  return size_t(-1);
}

}  // namespace

bool member_flags_of_type(const til_t *til, const type_t *type, flags_t *flag, opinfo_t *mt,
                          asize_t *size) {
  if (type == nullptr || *type == 0) return false;
  size_t n = get_type_size(til, type);
  if (n == BADSIZE || n == 0 || n > 0x7FFFFFFF) return false;
  *size = asize_t(n);
  *mt = opinfo_t();
  qstring sname = struct_name_of(til, type);
  if (!sname.empty()) {
    tid_t tid = get_struc_id(sname.c_str());
    if (tid == BADADDR) tid = import_type(til, -1, sname.c_str());
    if (tid != BADADDR && get_struc_size(tid) == n) {
      *flag = struflag();
      mt->tid = tid;
      return true;
    }
  }
  *flag = flags_of_size(element_size(til, type, n));
  return true;
}

// The compatible mode (SET_MEMTI_COMPATIBLE) accepts a type only when it has the member's
// current size: the member keeps its extent, so no neighbour moves or disappears and the
// structure's layout stays what it was. Without it the member may grow into free space;
// SET_MEMTI_MAY_DESTROY lets it grow over the members it then overlaps, which are deleted.
bool set_member_tinfo(til_t *til, struc_t *sptr, member_t *mptr, uval_t memoff,
                      const type_t *given_type, const p_list *given_fields, int flags) {
  // Copies: a type string of the library (a structure's type) may be made anew when the
  // import below changes the structure list.
  qtype type_copy(given_type != nullptr ? given_type : (const type_t *)"");
  qtype fields_copy(given_fields != nullptr ? given_fields : (const p_list *)"");
  const type_t *type = given_type != nullptr ? type_copy.c_str() : nullptr;
  const p_list *fields = given_fields != nullptr ? fields_copy.c_str() : nullptr;
  struc_rec *s = sptr != nullptr ? find_struc_rec(sptr->id) : nullptr;
  if (s == nullptr || s != sptr || mptr == nullptr || memoff != 0) return false;
  size_t i = member_index(s, mptr);
  if (i == size_t(-1)) return false;
  flags_t flag = 0;
  opinfo_t mt;
  asize_t size = 0;
  if (!member_flags_of_type(til != nullptr ? til : idati, type, &flag, &mt, &size)) return false;
  if (isStruct(flag) && would_contain_itself(s->id, mt.tid)) return false;
  member_t &m = s->mems[i];
  ea_t start = s->is_union() ? 0 : m.soff;
  if ((flags & SET_MEMTI_COMPATIBLE) != 0 && size != get_member_size(&m)) return false;
  if (uint64(start) + size > 0xFFFFFFFFull) return false;
  std::vector<ea_t> doomed;
  if (!s->is_union()) {
    for (size_t k = i + 1; k < s->mems.size() && s->mems[k].soff < start + size; ++k)
      doomed.push_back(s->mems[k].soff);
    if (!doomed.empty() && (flags & SET_MEMTI_MAY_DESTROY) == 0) return false;
  }
  // The structures embedding this one must take its new size before anything changes.
  bool last = i + 1 + doomed.size() == s->mems.size();
  if (!embedders_can_follow(s, size_with_member_end(s, i, ea_t(start + size), last))) return false;
  for (ea_t off : doomed) del_struc_member(s, off);
  asize_t old_size = get_struc_size(s);
  member_t &target = s->mems[i];  // deletions came after it, so it kept its place
  forget_embedding(target, s->info[i].opinfo);
  target.flag = flag;
  target.eoff = start + size;
  s->extents_changed();
  s->info[i].opinfo = mt;
  s->info[i].write_notes().type = type;
  s->info[i].write_notes().fields = fields != nullptr ? qtype(fields) : qtype();
  note_embedding(target, mt);
  structures_changed();
  notify_idb(idb_event::struc_member_changed, static_cast<struc_t *>(s), &target);
  embedders_follow(s, old_size);
  return true;
}

// Members carry the type given to them; a member holding an embedded structure without an
// explicit type has that structure's type.
bool member_type_bytes(const member_t *mptr, qtype *type, qtype *fields) {
  member_rec *info = find_member_rec(mptr);
  if (info == nullptr) return false;
  const member_notes &notes = info->read_notes();
  qtype t = notes.type;
  if (t.empty() && isStruct(mptr->flag)) {
    qstring name = get_struc_name(info->opinfo.tid);
    if (name.empty()) return false;
    t = make_typedef_ref(name.c_str());
  }
  if (t.empty()) return false;
  if (type != nullptr) *type = std::move(t);
  if (fields != nullptr) *fields = notes.fields;
  return true;
}

bool get_member_tinfo(const member_t *mptr, qvector<uchar> *type, qvector<uchar> *fields) {
  qtype t, f;
  if (!member_type_bytes(mptr, &t, &f)) return false;
  if (type != nullptr) type->assign(t.begin(), t.end());
  if (fields != nullptr) fields->assign(f.begin(), f.end());
  return true;
}
