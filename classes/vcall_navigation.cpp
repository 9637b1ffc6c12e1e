// In pseudocode a virtual call reads as a call through a member of a table structure:
// `obj->VT->f(obj)`. The member's offset is the slot's offset in the table, and the table
// structure's comment holds the table's address, so the slot, and the function in it, can be
// read from the database.
#include "classes/vcall_navigation.hpp"

#include "classes/alt_calls.hpp"
#include "classes/vtable_struct.hpp"
#include "core/cursor.hpp"
#include "core/helpers.hpp"

namespace {

typestring without_ptr_or_array(typestring t) {
  strip_ptr_and_array_levels(&t);
  return t;
}

bool is_plain_struct(const typestring &t) { return t.is_struct() && !t.is_union(); }

bool may_hold_member_of_struct(ctype_t op) {
  return op == cot_obj || op == cot_var || op == cot_call || op == cot_memptr || op == cot_memref;
}

// A call takes the member access as its callee or as one of its arguments, possibly through
// one cast: `(T)p->m` still counts, `(T)(U)p->m` does not.
citem_t *call_parent(vdui_t &vu, cexpr_t *e, bool *has_parent) {
  citem_t *parent = parent_past_casts(vu, e, 1);
  *has_parent = parent != nullptr;
  return parent != nullptr && parent->op == cot_call ? parent : nullptr;
}

// The comment of an instruction, whole however long it is; empty when there is none.
qstring instruction_comment(ea_t ea) {
  ssize_t len = get_cmt(ea, false, nullptr, 0);
  if (len <= 0) return {};
  qstring text(size_t(len) + 1, '\0');
  get_cmt(ea, false, text.data(), text.size());
  text.resize(size_t(len));
  return text;
}

// The table slot's function recorded as the call's target, for the processor module, and as a
// line of the call's comment, for the reader.
void record_call_target(ea_t caller_ea, ea_t target) {
  print("adding cref from %p to %p\n", caller_ea, target);
  set_alt_call(caller_ea, target);
  qstring new_comment = qformat("%s\ncalls %p", instruction_comment(caller_ea).c_str(), target);
  set_cmt(caller_ea, new_comment.c_str(), false);
}

// The table address bound to the structure, with the messages of "Add virtual call cref".
bool vtable_address_for_cref(tid_t id, ea_t *vt_ea) {
  qstring after_at;
  switch (read_vtable_address(id, vt_ea, &after_at)) {
    case vtable_address_reading::found:
      return true;
    case vtable_address_reading::no_mark:
      print("!strpos\n");
      return false;
    case vtable_address_reading::not_an_address:
      print("!atoea %s \n", after_at.c_str());
      return false;
  }
  return false;
}

// The popup variant follows the table only for a called member, and also opens the structure
// of a plain variable.
bool popup_jump(vdui_t &vu) {
  bool is_call = false;
  if (cexpr_t *e = find_vcall_member(vu, &is_call, nullptr); e != nullptr)
    return !e->x->type.empty() && jump_to_struct(e->x->type, e->m, is_call);
  cexpr_t *item = expr_under_cursor(vu);
  if (item == nullptr || (item->op != cot_cast && item->op != cot_var) || item->type.empty())
    return false;
  return jump_to_struct(item->type, 0, false);
}

}  // namespace

cexpr_t *find_vcall_member(vdui_t &vu, bool *is_call, ea_t *caller_ea) {
  cexpr_t *e = expr_under_cursor(vu);
  if (e == nullptr) return nullptr;
  if (is_call != nullptr) {
    bool has_parent = false;
    citem_t *call = call_parent(vu, e, &has_parent);
    if (has_parent) *is_call = call != nullptr;
    if (call != nullptr && caller_ea != nullptr) *caller_ea = call->ea;
  }
  if ((e->op != cot_memptr && e->op != cot_memref) || e->x == nullptr) return nullptr;
  cexpr_t *object = e->x;
  if (object->op == cot_idx && object->x != nullptr) object = object->x;
  if (is_plain_struct(without_ptr_or_array(object->type)) || may_hold_member_of_struct(object->op))
    return e;
  return nullptr;
}

bool is_vcall(vdui_t &vu) {
  bool is_call = false;
  return find_vcall_member(vu, &is_call, nullptr) != nullptr && is_call;
}

bool jump_to_struct(const typestring &t, uval_t offset, bool follow) {
  if (!is_plain_struct(without_ptr_or_array(t))) return false;
  tid_t id = struc_id_of_type(t);
  if (id == BADADDR) {
    print("!get_struc_id\n");
    return false;
  }
  // The result says whether the view really moved: a pseudocode that cannot be opened or an
  // address the disassembly cannot show leaves the key to the host.
  ea_t VT_ea;
  if (follow && get_vtable_address(id, &VT_ea)) {
    ea_t slot = VT_ea + offset;
    ea_t target = get_long(slot);
    flags_t f = get_flags_ex(target, 0);
    if (isFunc(f)) return open_pseudocode(target, -1) != nullptr;
    return jumpto(isCode(f) ? target : slot, -1, UIJMP_ACTIVATE);
  }
  return open_structs_window(id, offset) != nullptr;
}

bool jump_to_struct_or_vcall(vdui_t &vu) {
  bool is_call = false;
  if (cexpr_t *e = find_vcall_member(vu, &is_call, nullptr); e != nullptr)
    return !e->x->type.empty() && jump_to_struct(e->x->type, e->m, true);
  cexpr_t *item = expr_under_cursor(vu);
  if (item == nullptr || item->op != cot_cast || item->type.empty()) return false;
  return jump_to_struct(item->type, 0, false);
}

bool popup_jump_to_struct_or_vcall(vdui_t &vu) {
  vu.get_current_item(USE_KEYBOARD);
  return popup_jump(vu);
}

bool add_vcall_cref(vdui_t &vu) {
  vu.get_current_item(USE_KEYBOARD);
  bool is_call = false;
  ea_t caller_ea = BADADDR;
  cexpr_t *e = find_vcall_member(vu, &is_call, &caller_ea);
  // A member that is not called has no call instruction to record a target for.
  if (e == nullptr || !is_call || caller_ea == BADADDR || e->x->type.empty()) return false;
  tid_t id = struc_id_of_type(e->x->type);
  if (id == BADADDR) return false;
  ea_t VT_ea;
  if (!vtable_address_for_cref(id, &VT_ea)) return false;
  ea_t target = get_long(VT_ea + e->m);
  if (!isFunc(get_flags_ex(target, 0))) {
    print("!isFunc\n");
    return false;
  }
  record_call_target(caller_ea, target);
  return true;
}

bool show_vt_of_vcall(vdui_t &vu) {
  cexpr_t *e = find_vcall_member(vu, nullptr, nullptr);
  if (e == nullptr || e->x->type.empty()) return false;
  if (!is_plain_struct(without_ptr_or_array(e->x->type))) return false;
  return show_vt(struc_id_of_type(e->x->type));
}
