#include "analysis/object_layout.hpp"

#include <cstring>

#include "analysis/struc_offsets.hpp"
#include "core/helpers.hpp"

namespace {

// "NAME_obj_3" and "NAME" both give the base "NAME".
void base_name_of(const struc_t *sptr, char *buf, size_t bufsize) {
  if (get_struc_name(sptr->id, buf, bufsize) < 0) buf[0] = '\0';
  const char *marker = "_obj_";
  char *last = nullptr;
  for (char *at = std::strstr(buf, marker); at != nullptr; at = std::strstr(at + 1, marker))
    last = at;
  if (last != nullptr) *last = '\0';
}

// The first "BASE_obj_N" (N from 1 to 99) no item or structure is named; false when all are.
bool free_object_name(const char *base, char *buf, size_t bufsize) {
  for (int n = 1; n <= 99; ++n) {
    qsnprintf(buf, bufsize, "%s_obj_%d", base, n);
    if (get_name_ea(BADADDR, buf) == BADADDR) return true;
  }
  return false;
}

// A copy of `from`'s member `m` in `to` at `offset`, typed as m is when the host knows or can
// guess m's type. A member the target refuses (a name or offset already taken) is skipped.
void copy_member(const member_t *m, struc_t *to, ea_t offset, int type_mode) {
  char name[1024];
  if (get_member_name(m->id, name, sizeof(name)) < 0) return;
  opinfo_t info;
  const bool has_info = retrieve_member_info(m, &info);
  if (add_struc_member(to, name, offset, m->flag, has_info ? &info : nullptr, member_size(m)) !=
      STRUC_ERROR_MEMBER_OK)
    return;
  std::basic_string<uchar> type, fields;
  if (!get_or_guess_member_tinfo(m, &type, &fields)) return;
  member_t *copy = get_member(to, offset);
  if (copy != nullptr)
    set_member_tinfo(idati, to, copy, 0, type.c_str(), fields.c_str(), type_mode);
}

// The type "N" as a declaration of an object of it gives it.
bool declared_type_of(const char *name, qtype *type, qtype *fields) {
  qstring decl(name);
  decl += " dummy;";
  qstring declared;
  return parse_decl(idati, decl.c_str(), &declared, type, fields, PT_VAR);
}

}  // namespace

bool extract_object(uval_t idx, uval_t from, uval_t to) {
  struc_t *source = ordinary_struc_at(idx);
  if (source == nullptr) return false;
  // A selection starting in a gap has no member to turn into the object: nothing is made.
  if (get_member(source, from) == nullptr) return false;
  char base[1024], name[1024 + 16];
  base_name_of(source, base, sizeof(base));
  const bool named = free_object_name(base, name, sizeof(name));
  const tid_t id = add_struc(idx + 1, named ? name : nullptr, false);
  struc_t *object = get_struc(id);
  if (object == nullptr) return false;
  for (ea_t o = from; o != BADADDR && o <= to; o = get_struc_next_offset(source, o))
    if (const member_t *m = get_member(source, o); m != nullptr)
      copy_member(m, object, o - from, SET_MEMTI_COMPATIBLE);
  member_t *first = get_member(source, from);
  if (first == nullptr) return false;
  char object_name[1024];
  if (get_struc_name(id, object_name, sizeof(object_name)) < 0) return false;
  qtype type, fields;
  if (!declared_type_of(object_name, &type, &fields)) return false;
  set_member_tinfo(idati, source, first, 0, type.c_str(), fields.c_str(), SET_MEMTI_MAY_DESTROY);
  return true;
}

bool unpack_object(uval_t idx, uval_t offset) {
  struc_t *target = ordinary_struc_at(idx);
  if (target == nullptr) return false;
  member_t *m = get_member(target, offset);
  if (m == nullptr || member_start(m) != offset) return false;
  const struc_t *inner = get_sptr(m);
  if (inner == nullptr || inner->is_union() || inner == target) return false;
  const asize_t inner_size = get_struc_size(inner);
  if (!del_struc_member(target, offset)) return false;
  for (ea_t o = 0; o != BADADDR && o <= inner_size; o = get_struc_next_offset(inner, o))
    if (const member_t *t = get_member(inner, o); t != nullptr)
      copy_member(t, target, offset + o, SET_MEMTI_MAY_DESTROY);
  return true;
}
