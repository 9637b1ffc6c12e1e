// A virtual table in the database is a run of 32-bit code pointers. Its structure has one
// dword member per slot, named after the slot's function, and carries the table's address in
// its repeatable comment, which is what ties a member of the structure back to its slot.
#include "classes/vtable_struct.hpp"

#include <cstring>
#include <set>

#include "core/choosers.hpp"
#include "core/helpers.hpp"

namespace {

constexpr size_t slot_size = 4;
constexpr const char vt_label_mark[] = "_VT_";
constexpr const char vt_address_mark[] = "@0x";
// "0x" and eight digits fit; one more character lets a longer number fail to parse instead
// of being cut into a wrong address.
constexpr size_t vt_address_text_max = 11;

bool is_func_start(ea_t ea) { return isFunc(get_flags_ex(ea, 0)); }

// The table's label wins: a label "C_VT_" names the structure "C_VT" whatever the caller asked.
qstring vtable_struct_name(ea_t VT_ea, const char *name) {
  char label[MAXNAMELEN];
  if (get_name(BADADDR, VT_ea, label, sizeof(label)) != nullptr &&
      std::strstr(label, vt_label_mark) != nullptr)
    return qstring(label, std::strlen(label) - 1);
  if (name == nullptr || *name == '\0') return qformat("VT_%p", VT_ea);
  return name;
}

tid_t find_or_add_struc(const qstring &name, uval_t idx) {
  tid_t id = get_struc_id(name.c_str());
  if (id == BADADDR) id = add_struc(idx, name.c_str(), false);
  if (id == BADADDR || get_struc(id) == nullptr) return BADADDR;
  return id;
}

// The member of a slot holding a function takes its demangled name, or its plain name when
// the demangled text is no valid member name ("C::f()"); the comment keeps the demangled text.
void name_slot_member(struc_t *sptr, ea_t offset, ea_t func) {
  char demangled[MAXSTR];
  if (get_demangled_name(BADADDR, func, demangled, sizeof(demangled), inf.long_demnames,
                         inf.demnames, 0) < 0)
    return;
  if (member_t *mptr = get_member(sptr, offset); mptr != nullptr)
    set_member_cmt(mptr, demangled, true);
  if (set_member_name(sptr, offset, demangled)) return;
  char plain[MAXNAMELEN];
  if (get_name(0, func, plain, sizeof(plain)) != nullptr) set_member_name(sptr, offset, plain);
}

// A slot ends the table when it holds 0 or no address of the database; the next slot is not
// part of it when it carries a name of its own (the label of the next table, usually), or
// lies at `end`.
int add_slot_members(struc_t *sptr, ea_t VT_ea, ea_t end) {
  int count = 0;
  for (ea_t slot = VT_ea; slot >= VT_ea && slot < end;) {
    ea_t offset = slot - VT_ea;
    ea_t value = get_long(slot);
    if (value == 0 || !isEnabled(value)) break;
    add_struc_member(sptr, nullptr, offset, dwrdflag(), nullptr, slot_size);
    ++count;
    if (is_func_start(value)) name_slot_member(sptr, offset, value);
    slot += slot_size;
    if (!isEnabled(slot) || has_any_name(getFlags(slot))) break;
  }
  return count;
}

// The functions of the table, in slot order: the items from VT_ea up to the next named one.
qvector<ea_t> table_functions(ea_t VT_ea) {
  qvector<ea_t> funcs;
  ea_t ea = VT_ea;
  do {
    ea_t value = get_long(ea);
    if (is_func_start(value)) funcs.push_back(value);
    ea = next_head(ea, BADADDR);
  } while (ea != BADADDR && !has_any_name(getFlags(ea)));
  return funcs;
}

// The structure the member at offset 0 points to, BADADDR when none.
tid_t first_member_target(tid_t id) {
  struc_t *sptr = get_struc(id);
  member_t *mptr = sptr != nullptr ? get_member(sptr, 0) : nullptr;
  if (mptr == nullptr) return BADADDR;
  typestring type;
  if (!get_member_type(mptr, &type)) return BADADDR;
  return struc_id_of_type(type);
}

void show_table(ea_t VT_ea) {
  func_chooser_t chooser;
  chooser.funcs = table_functions(VT_ea);
  chooser.show("virtual table");
  chooser.open_picked();
}

}  // namespace

tid_t build_vtable_struct(ea_t VT_ea, const char *name, uval_t idx, int *counter, ea_t end) {
  qstring sname = vtable_struct_name(VT_ea, name);
  if (!is_func_start(get_long(VT_ea))) return BADADDR;
  tid_t id = find_or_add_struc(sname, idx);
  if (id == BADADDR) return BADADDR;
  set_struc_cmt(id, qformat("@0x%p", VT_ea).c_str(), true);
  int count = add_slot_members(get_struc(id), VT_ea, end);
  if (counter != nullptr) *counter = count;
  return id;
}

bool add_vt(uval_t struc_idx) {
  tid_t id = get_struc_by_idx(struc_idx);
  if (is_union_struc(id)) {
    print("union!\n");
    return false;
  }
  struc_t *sptr = get_struc(id);
  if (sptr == nullptr) {
    print("!struc\n");
    return false;
  }
  qstring vt_name = get_struc_name(id) + "_VT";
  qstring name_VT = vt_name + "_";
  ea_t VT_ea = get_name_ea(BADADDR, name_VT.c_str());
  if (VT_ea == BADADDR && !askaddr(&VT_ea, "Gimme address of virtual function table")) return false;
  // The table's own label may name the structure differently; the class's member must point
  // to the structure that was really built, and to nothing when none was.
  tid_t vt_id = build_vtable_struct(VT_ea, vt_name.c_str(), struc_idx + 1, nullptr);
  if (vt_id == BADADDR) return false;
  set_vtable_member(get_struc(id), get_struc_name(vt_id).c_str());
  return true;
}

void set_vtable_member(struc_t *sptr, const char *vt_name) {
  if (sptr == nullptr || vt_name == nullptr || get_struc_id(vt_name) == BADADDR) return;
  // A numbered reference survives renaming the table structure.
  typestring pointer = make_pointer(numbered_type_ref(vt_name));
  member_t *mptr = get_member(sptr, 0);
  if (mptr == nullptr) {
    if (add_struc_member(sptr, nullptr, 0, dwrdflag(), nullptr, slot_size) != STRUC_ERROR_MEMBER_OK)
      return;
    mptr = get_member(sptr, 0);
    if (mptr == nullptr) return;
  }
  set_member_tinfo(idati, sptr, mptr, 0, pointer.u_str(), nullptr, SET_MEMTI_MAY_DESTROY);
  set_member_name(sptr, 0, "VT");
}

vtable_address_reading read_vtable_address(tid_t id, ea_t *vt_ea, qstring *after_at) {
  char cmt[MAXSTR];
  if (get_struc_cmt(id, true, cmt, sizeof(cmt)) < 0) return vtable_address_reading::no_mark;
  const char *mark = std::strstr(cmt, vt_address_mark);
  if (mark == nullptr) return vtable_address_reading::no_mark;
  const char *number = mark + 1;  // from the "0x"
  if (after_at != nullptr) *after_at = number;
  char text[vt_address_text_max + 1];
  qstrncpy(text, number, sizeof(text));
  text[std::strcspn(text, " \t\r\n\v\f")] = '\0';
  ea_t ea;
  if (!atoea(text, &ea)) return vtable_address_reading::not_an_address;
  if (vt_ea != nullptr) *vt_ea = ea;
  return vtable_address_reading::found;
}

bool get_vtable_address(tid_t id, ea_t *vt_ea) {
  return read_vtable_address(id, vt_ea) == vtable_address_reading::found;
}

// A class structure without a table comment shows the table of the structure its first
// member points to; structures already passed end the search, so a cycle of first members
// cannot repeat it forever.
bool show_vt(tid_t id) {
  std::set<tid_t> visited;
  while (id != BADADDR && visited.insert(id).second) {
    ea_t VT_ea;
    if (get_vtable_address(id, &VT_ea)) {
      show_table(VT_ea);
      return true;
    }
    id = first_member_target(id);
  }
  return false;
}
