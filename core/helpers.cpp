#include "core/helpers.hpp"

#include "core/cursor.hpp"

namespace {

// Buffers of the names read from types and from the database.
constexpr size_t type_name_size = 1024;
constexpr size_t struc_name_size = 512;
constexpr size_t global_name_size = 1024;
constexpr size_t numbered_name_size = 32;

// No type a program declares nests pointers and arrays this deep; a deeper one refers to itself.
constexpr int max_ptr_and_array_levels = 64;

// The internal-error codes of lvar_index, so a report tells which invariant broke.
constexpr int interr_lvar_outside_list = 2;
constexpr int interr_lvar_list_missing = 3;
constexpr int interr_lvar_missing = 4;

// The name a type string refers to, cut to what a buffer of `bufsize` bytes holds.
bool referenced_name(const typestring &type, size_t bufsize, qstring *name) {
  if (!type.get_type_name(name) || name->empty()) return false;
  if (name->size() > bufsize - 1) name->resize(bufsize - 1);
  return true;
}

tid_t import_struc(const qstring &name) { return import_type(idati, -1, name.c_str(), 0); }

// What is left of a type the decompiler could not strip: the bytes from the first typedef
// reference on, the only part that can still name a structure; nullptr when none.
const type_t *from_first_typedef_ref(const typestring &type) {
  size_t at = type.type().find(type_t(BTF_TYPEDEF));
  return at == qtype::npos ? nullptr : type.u_str() + at;
}

// The pointed-to or element type of a pointer or array, typedefs followed; nullptr when it
// cannot be taken apart, empty_type when it is empty.
const type_t empty_type[1] = {0};
const type_t *inside_ptr_or_array(const type_t *type) {
  const type_t *inner = remove_ptr_or_array(idati, type);
  if (inner == nullptr) return nullptr;
  return skip_type(idati, inner) == inner ? empty_type : inner;
}

bool is_ptr_or_array_bytes(const type_t *type) {
  const type_t *r = type[0] == 0 ? nullptr : resolve_typedef(idati, type);
  return r != nullptr && (is_type_ptr(r[0]) || is_type_array(r[0]));
}

// Pointer and array levels removed, typedefs followed at each level, as
// strip_ptr_and_array_levels does, but read in place from the type's bytes: the levels in
// between are never made into types of their own. nullptr when nothing is left.
const type_t *innermost_type(const typestring &type) {
  if (type.type().empty()) return nullptr;
  const type_t *t = type.u_str();
  for (int level = 0; level < max_ptr_and_array_levels && is_ptr_or_array_bytes(t); ++level) {
    t = inside_ptr_or_array(t);
    if (t == nullptr) return from_first_typedef_ref(type);
  }
  if (is_ptr_or_array_bytes(t)) return from_first_typedef_ref(type);
  return t[0] == 0 ? nullptr : t;
}

}  // namespace

int print(const char *format, ...) {
  va_list va;
  va_start(va, format);
  int n = vmsg(format, va);
  va_end(va);
  return n;
}

typestring numbered_type_ref(const char *name) {
  uint32 ord = get_type_ordinal(idati, name);
  char ordname[numbered_name_size] = {};
  if (create_numbered_type_name(int32(ord), ordname, sizeof(ordname)) == 0) {
    // Callers only pass names of the local types: a miss is a broken invariant, reported the
    // way an assertion is, and the caller gets no type.
    print("helpers: assertion failed: create_numbered_type_name(ord, ordname, sizeof(ordname)) != "
          "0\n");
    return typestring();
  }
  return create_typedef(ordname);
}

tid_t struc_id_of_type(const typestring &type) {
  qstring name;
  if (referenced_name(type, type_name_size, &name)) return import_struc(name);
  const type_t *inner = innermost_type(type);
  // One typedef resolution tells a structure from a union and from everything else.
  const type_t *resolved = inner == nullptr ? nullptr : resolve_typedef(idati, inner);
  if (resolved == nullptr || !is_type_struct(resolved[0]) || is_type_union(resolved[0]))
    return BADADDR;
  if (!get_type_ref_name(inner, &name) || name.empty()) return BADADDR;
  if (name.size() > struc_name_size - 1) name.resize(struc_name_size - 1);
  return import_struc(name);
}

bool is_union_struc(tid_t id) {
  const struc_t *sptr = get_struc(id);
  return sptr != nullptr && (sptr->props & SF_UNION) != 0;
}

bool set_var_type(vdui_t *vu, lvar_t *lv, const typestring *type) {
  if (vu == nullptr || lv == nullptr || type == nullptr) return false;
  if (!lv->accepts_type(*type)) {
    print("type not accepted\n");
    return false;
  }
  return vu->set_lvar_type(lv, *type);
}

bool name_under_cursor(vdui_t &vu, qstring *name, lvar_t **var, ea_t *ea) {
  if (lvar_t *lv = vu.item.get_lvar(); lv != nullptr) {
    if (name != nullptr) *name = lv->name;
    if (var != nullptr) *var = lv;
    if (ea != nullptr) *ea = BADADDR;
    return true;
  }
  const cexpr_t *e = expr_under_cursor(vu, cot_obj);
  if (e == nullptr) return false;
  char buf[global_name_size];
  if (get_name(BADADDR, e->obj_ea, buf, sizeof(buf)) == nullptr || buf[0] == '\0') return false;
  if (name != nullptr) *name = buf;
  if (var != nullptr) *var = nullptr;
  if (ea != nullptr) *ea = e->obj_ea;
  return true;
}

bool jump_to_line(TCustomControl *viewer, int line, int x, int y) {
  if (viewer == nullptr) return false;
  int cx = 0, cy = 0;
  const auto *here =
      dynamic_cast<const simpleline_place_t *>(get_custom_viewer_place(viewer, false, &cx, &cy));
  if (here == nullptr) return false;
  simpleline_place_t target(*here);
  target.n = uint32(line);
  return jumpto(viewer, &target, x, y);
}

int lvar_index(lvars_t *lvars, const lvar_t *lv) {
  if (lvars == nullptr) interr(interr_lvar_list_missing);
  if (lv == nullptr) interr(interr_lvar_missing);
  for (size_t i = 0; i < lvars->size(); ++i)
    if (&(*lvars)[i] == lv) return int(i);
  interr(interr_lvar_outside_list);
}

bool is_ptr_type(const typestring &type) { return type.is_ptr(); }
bool is_array_type(const typestring &type) { return type.is_array(); }
bool is_ptr_or_array_type(const typestring &type) { return type.is_ptr_or_array(); }
bool is_struct_type(const typestring &type) { return type.is_struct(); }
bool strip_ptr_or_array(typestring *type) { return type != nullptr && type->remove_ptr_or_array(); }

bool strip_ptr_and_array_levels(typestring *type) {
  if (type == nullptr) return false;
  for (int level = 0; level < max_ptr_and_array_levels; ++level) {
    if (!type->is_ptr_or_array()) return true;
    if (!type->remove_ptr_or_array()) return false;
  }
  return !type->is_ptr_or_array();
}
size_t type_size(const typestring &type) { return type.size(); }
