// Structure descriptions: default member names, placeholder field lists, serialization, and a
// variable's dereferences gathered into a structure.
#include <map>

#include "decompiler/decompiler_host.hpp"

qstring create_field_name(const typestring &type, uval_t offset) {
  typestring el = type;
  if (type.is_array() && el.remove_ptr_or_array() && el.type() == qtype(1, BT_UNK_BYTE))
    return qformat("gap%X", offset);
  return qformat("field_%X", offset);
}

// The names a member's type takes when printed: a function type's arguments, under as many
// pointer and array levels as there are (they pass the names on to what they point to), and
// the members of a structure defined in place. A type named by reference (a typedef, a
// structure by name) takes none: giving it names would shift every later member's name.
qtype create_field_placeholders(const typestring &type) {
  qtype fields;
  typestring t = type;
  auto named_by_reference = [](const typestring &x) {
    return !x.type().empty() && x.type()[0] == BTF_TYPEDEF;
  };
  while (!named_by_reference(t) && t.is_ptr_or_array() && t.remove_ptr_or_array()) {}
  if (t.type().empty() || named_by_reference(t)) return fields;
  if ((t.type()[0] & TYPE_BASE_MASK) == BT_FUNC) {
    func_type_info_t fi;
    if (build_funcarg_info(idati, t.u_str(), nullptr, &fi, 0) <= 0) return fields;
    for (size_t i = 0; i < fi.size(); ++i) append_name(&fields, qformat("a%d", int(i + 1)).c_str());
    return fields;
  }
  // A structure defined in place (not a reference by name) names its members.
  qstring ref_name;
  if ((t.type()[0] == BTF_STRUCT || t.type()[0] == BTF_UNION) &&
      !get_type_ref_name(t.u_str(), &ref_name)) {
    qvector<type_member_t> members;
    if (get_udt_members(idati, t.u_str(), nullptr, &members))
      for (const type_member_t &m : members)
        append_name(&fields, qformat("field_%X", m.offset).c_str());
  }
  return fields;
}

bool serialize_strtype(const strtype_info_t &desc, qtype *type, qtype *fields) {
  if (desc.empty() || type == nullptr) return false;
  qtype t, f;
  t.push_back(desc.basetype);
  if (!append_dt(&t, int(desc.N))) return false;
  for (const udt_member_t &m : desc) {
    if (m.type.empty() || !is_valid_type(m.type.u_str())) return false;
    t += m.type.type();
    if (m.name.size() > 1024 || !append_name(&f, m.name.c_str())) return false;
    f += m.fields;
  }
  *type = t;
  if (fields != nullptr) *fields = f;
  return true;
}

namespace {

// Byte packing (alignment code 1) when a member sits off its natural alignment, so the layout
// keeps the offsets the accesses were made at; else the database default (code 0).
uint32 needed_align_code(const strtype_info_t &desc) {
  for (const udt_member_t &m : desc) {
    size_t a = get_type_align(idati, m.type.u_str());
    if (a > 1 && m.offset % a != 0) return 1;
  }
  return 0;
}

udt_member_t gap_member(uint64 from, uint64 to) {
  udt_member_t g;
  g.offset = from;
  g.size = to - from;
  g.type = make_array(typestring(qtype(1, BT_UNK_BYTE)), int(g.size));
  g.name = create_field_name(g.type, uval_t(from));
  return g;
}

// Accesses through one variable: for each use, the constant added to it and the type the
// outermost cast gives the pointer.
struct deref_collector : public ctree_parentee_t {
  int varidx;
  std::map<uint32, typestring> accesses;
  explicit deref_collector(int idx) : varidx(idx) {}

  int idaapi visit_expr(cexpr_t *e) override {
    if (e->op == cot_memptr && e->x != nullptr && e->x->op == cot_var && e->x->v.idx == varidx) {
      // A union member's number is no offset: every member of a union starts at 0.
      accesses.emplace(remove_pointer(e->x->type).is_union() ? 0 : e->m, e->type);
      return 0;
    }
    if (e->op != cot_var || e->v.idx != varidx) return 0;
    size_t i = parents.size();
    uint32 delta = 0;
    if (i > 0 && parents[i - 1]->op == cot_add) {
      cexpr_t *add = (cexpr_t *)parents[i - 1];
      cexpr_t *other = add->x == e ? add->y : add->x;
      if (other == nullptr || other->op != cot_num) return 0;
      delta = uint32(other->numval());
      --i;
    }
    typestring ptr = e->type;
    while (i > 0 && parents[i - 1]->op == cot_cast) {
      ptr = ((cexpr_t *)parents[i - 1])->type;
      --i;
    }
    if (i == 0 || parents[i - 1]->op != cot_ptr || !ptr.is_ptr()) return 0;
    typestring t = ptr;
    t.remove_ptr_or_array();
    if (t.is_void() || t.size() == BADSIZE || t.size() == 0) t = get_unk_type(4);
    accesses.emplace(delta, t);
    return 0;
  }
};

}  // namespace

bool gather_lvar_struct(cfunc_t *cfunc, int varidx, strtype_info_t *desc) {
  if (cfunc == nullptr || desc == nullptr || varidx < 0 ||
      size_t(varidx) >= cfunc->mba->vars.size())
    return false;
  deref_collector c(varidx);
  c.apply_to(&cfunc->body, nullptr);
  desc->clear();
  desc->basetype = BTF_STRUCT;
  uint64 next_free = 0;
  for (auto &[off, type] : c.accesses) {
    if (off < next_free) continue;  // starts inside the previous member
    udt_member_t m;
    m.offset = off;
    m.type = type;
    m.size = type.size();
    m.name = create_field_name(type, off);
    m.fields = create_field_placeholders(type);
    next_free = m.offset + m.size;
    desc->push_back(m);
  }
  if (desc->empty()) return false;
  strtype_info_t filled;
  filled.basetype = BTF_STRUCT;
  uint64 expected = 0;
  for (const udt_member_t &m : *desc) {
    if (m.offset > expected) filled.push_back(gap_member(expected, m.offset));
    filled.push_back(m);
    expected = m.offset + m.size;
  }
  filled.N = make_member_count(uint32(filled.size()), needed_align_code(filled));
  *desc = filled;
  return true;
}

bool build_struct_from_desc(const strtype_info_t &desc, typestring *type, typestring *fields) {
  if (desc.empty()) return false;
  strtype_info_t filled;
  filled.basetype = desc.basetype;
  uint64 expected = 0;
  for (const udt_member_t &m : desc) {
    if (m.offset < expected && desc.basetype == BTF_STRUCT) return false;  // overlapping members
    if (m.offset > expected && desc.basetype == BTF_STRUCT)
      filled.push_back(gap_member(expected, m.offset));
    filled.push_back(m);
    expected = std::max(expected, m.offset + m.size);
  }
  uint32 code = align_code_of(desc.N);
  filled.N = make_member_count(uint32(filled.size()), code != 0 ? code : needed_align_code(filled));
  qtype t, f;
  if (!serialize_strtype(filled, &t, &f)) return false;
  if (type != nullptr) *type = typestring(t, f);
  if (fields != nullptr) *fields = typestring(f);
  return true;
}
