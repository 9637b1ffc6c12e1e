#include "builder/ptr_checker.hpp"

#include <algorithm>

#include "classes/vtable_struct.hpp"
#include "core/cursor.hpp"
#include "core/helpers.hpp"

namespace {

constexpr size_t struc_name_size = 512;

bool is_num(const cexpr_t *e) { return e != nullptr && e->op == cot_num; }

// The operand of a binary expression that is not `child`.
const cexpr_t *other_operand(const cexpr_t *bin, const citem_t *child) {
  return bin->x == child ? bin->y : bin->x;
}

cexpr_t *as_expr(citem_t *item, ctype_t op) {
  return item != nullptr && item->op == op ? static_cast<cexpr_t *>(item) : nullptr;
}

bool is_code_address(ea_t ea) { return isCode(get_flags_ex(ea, 0)); }

// Code inside an existing, non-empty function: what a table slot of a virtual function holds.
bool is_function_code(ea_t ea) {
  if (!is_code_address(ea)) return false;
  const func_t *pfn = get_func(ea);
  return pfn != nullptr && pfn->startEA < pfn->endEA;
}

}  // namespace

ptr_checker_t::ptr_checker_t(int32_t varidx, bool collect_, new_struc_t *builder_)
    : ctree_parentee_t(false), collect(collect_), builder(builder_), byte_type(qtype(1, BTF_BYTE)),
      char_type(qtype(1, BTF_CHAR)) {
  tracked.push_back(varidx);
}

void ptr_checker_t::track(int32_t idx) {
  auto at = std::lower_bound(tracked.begin(), tracked.end(), idx);
  if (at == tracked.end() || *at != idx) tracked.insert(at, idx);
}

const ptr_checker_t::cast_target_t &ptr_checker_t::cast_target(const typestring &cast) {
  for (const cast_target_t &known : cast_targets)
    if (known.cast == cast) return known;
  cast_target_t found{cast, cast, {}, cast.is_ptr()};
  found.target.remove_ptr_or_array();
  found.candidate = found.target.is_void() ? char_type : found.target;
  if (cast_targets.size() < cast_targets_kept) return cast_targets.emplace_back(std::move(found));
  cast_target_t &slot = cast_targets[next_replaced];
  next_replaced = (next_replaced + 1) % cast_targets_kept;
  slot = std::move(found);
  return slot;
}

scan_info_v2_t &ptr_checker_t::field_at(uint32_t offset) {
  // Fibonacci hashing: offsets that differ in their low bits, or only by a multiple of the
  // table's size, still land in different slots.
  recent_field_t &slot = recent_fields[(offset * 0x9E3779B1u) >> (32 - recent_field_bits)];
  if (slot.field == nullptr || slot.offset != offset) slot = {offset, &builder->field_at(offset)};
  return *slot.field;
}

int32_t ptr_checker_t::get_delta(int32_t idx) const {
  if (builder == nullptr) return 0;
  auto it = var_delta.find(idx);
  return it != var_delta.end() ? it->second : builder->master_offset;
}

// v2 = v1 between variables of one type: v2 points where v1 does.
void ptr_checker_t::follow_copy(cexpr_t *asg) {
  const cexpr_t *left = asg->x, *right = asg->y;
  if (left == nullptr || right == nullptr) return;
  if (left->op != cot_var || right->op != cot_var) return;
  if (is_tracked(left->v.idx) || !is_tracked(right->v.idx)) return;
  if (left->type.type() != right->type.type()) return;
  track(left->v.idx);
  var_delta[left->v.idx] = get_delta(right->v.idx);
  print("scanning also var %d\n", left->v.idx);
}

// Most nodes are neither a copy nor a use of a followed variable, and cost one test each.
int idaapi ptr_checker_t::visit_expr(cexpr_t *e) {
  switch (e->op) {
    case cot_asg:
      if (collect && builder != nullptr) follow_copy(e);
      return 0;
    case cot_var:
      return is_tracked(e->v.idx) ? visit_use(e, e->v.idx) : 0;
    case cot_obj:
      return is_tracked(int32_t(e->obj_ea)) ? visit_use(e, int32_t(e->obj_ea)) : 0;
    default:
      return 0;
  }
}

int ptr_checker_t::visit_use(cexpr_t *e, int32_t idx) {
  if (parents.empty()) return 0;

  use_offset_t use = offset_of_use(e);
  typestring type;
  const bool vtable = check_vtable_store(use.pi, use.delta, &type);
  if (!use.ok) return 0;
  const bool is_ptr = vtable || access_type(&use.pi, use.element_cast, &type);

  if (!collect) return 1;
  if (builder == nullptr) return 0;
  add_access(is_ptr, use.delta, use.pi, type, e, use.two_adds, idx);
  return 0;
}

// The constant added to the variable: v + n, or v + x + n (an indexed access, x anything).
// (T *)v + n steps in elements of T: the access is then at n times the size of T, of type T.
ptr_checker_t::use_offset_t ptr_checker_t::offset_of_use(const cexpr_t *e) {
  use_offset_t use;
  use.pi = parents.size() - 1;
  const citem_t *inner = e;
  uint64 scale = 1;
  if (const cexpr_t *cast = as_expr(parents[use.pi], cot_cast);
      cast != nullptr && cast->type.is_ptr() && use.pi > 0 &&
      as_expr(parents[use.pi - 1], cot_add)) {
    const size_t size = cast_target(cast->type).target.size();
    scale = size == BADSIZE || size == 0 ? 1 : size;
    use.element_cast = cast->type;
    inner = cast;
    --use.pi;
  }
  const cexpr_t *add = as_expr(parents[use.pi], cot_add);
  if (add == nullptr) return use;
  add_constant(add, inner, &use);
  if (use.pi > 0) --use.pi;
  if (const cexpr_t *outer = as_expr(parents[use.pi], cot_add); outer != nullptr && outer != add) {
    add_constant(outer, add, &use);
    use.two_adds = true;
    if (use.pi > 0) --use.pi;
  }
  use.delta *= scale;
  return use;
}

// The other operand of the addition must be a number, which becomes the offset.
void ptr_checker_t::add_constant(const cexpr_t *add, const citem_t *operand, use_offset_t *use) {
  const cexpr_t *n = other_operand(add, operand);
  use->ok = is_num(n);
  if (use->ok) use->delta = n->n->_value;
}

// The type the access reads through: the pointed-to type of the outermost cast above the
// offset (or of the element cast when there is none), char for void. True when that cast is a
// pointer.
bool ptr_checker_t::access_type(size_t *pi, const typestring &element_cast, typestring *type) {
  const typestring *cast_type = &element_cast;
  while (const cexpr_t *cast = as_expr(parents[*pi], cot_cast)) {
    cast_type = &cast->type;
    if (*pi == 0) break;
    --*pi;
  }
  if (cast_type->empty()) return false;
  const cast_target_t &known = cast_target(*cast_type);
  *type = known.candidate;
  return known.is_ptr;
}

// *(v + n) = &table: the member at n is the table pointer, and the table's functions receive
// the object.
bool ptr_checker_t::check_vtable_store(size_t pi, uint64 delta, typestring *type) {
  while (pi > 0 && parents[pi]->op == cot_cast) --pi;
  const cexpr_t *ptr = as_expr(parents[pi], cot_ptr);
  if (ptr == nullptr || pi == 0) return false;
  const cexpr_t *asg = as_expr(parents[pi - 1], cot_asg);
  if (asg == nullptr || asg->x != ptr || asg->y == nullptr) return false;
  const cexpr_t *value = asg->y;
  if (value->op == cot_ref && value->x != nullptr) value = value->x;
  if (value->op != cot_obj) return false;
  const ea_t vt_ea = value->obj_ea;
  if (!isEnabled(vt_ea)) return false;
  int count = 0;
  const tid_t id = build_vtable_struct(vt_ea, nullptr, uval_t(-1), &count);
  // The table's structure and type may be new: a name the kept answers read may mean more now.
  cast_targets.clear();
  next_replaced = 0;
  if (id == BADADDR) return false;
  char name[struc_name_size];
  if (get_struc_name(id, name, sizeof(name)) <= 0) return false;
  *type = make_pointer(create_typedef(name));
  for (int i = 0; i < count; ++i) {
    const ea_t slot = get_long(vt_ea + 4 * ea_t(i));
    if (collect && builder != nullptr && is_function_code(slot))
      builder->function_offsets[slot] = uint32_t(delta) + uint32_t(builder->master_offset);
  }
  return true;
}

void ptr_checker_t::add_access(bool is_ptr, uint64 delta, size_t pi, const typestring &type,
                               cexpr_t *e, bool two_adds, int32_t idx) {
  const uint32_t base = uint32_t(get_delta(idx));
  const uint32_t offset = base + uint32_t(delta);
  if (is_ptr) {
    scan_info_v2_t &field = field_at(offset);
    builder->add_candidate(field, type);
    if (two_adds) field.is_array = true;
    builder->note_access(base, offset);
    return;
  }
  // The pointer value itself is used: stored, passed on, compared...
  builder->note_access(base, offset);
  scan_info_v2_t &field = field_at(offset);
  builder->add_candidate(field, byte_type);
  if (two_adds) field.is_array = true;
  if (!collect) return;
  citem_t *user = parents[pi];
  if (cexpr_t *asg = as_expr(user, cot_asg);
      asg != nullptr && asg->x != nullptr && asg->x->op == cot_var && !is_tracked(asg->x->v.idx)) {
    track(asg->x->v.idx);
    var_delta[asg->x->v.idx] = int32_t(offset);
    print("scanning also var %d + %d\n", asg->x->v.idx, int32_t(uint32_t(delta)));
    return;
  }
  if (cexpr_t *call = as_expr(user, cot_call); call != nullptr)
    note_callee(call, pi + 1 < parents.size() ? parents[pi + 1] : e, offset);
}

// f(..., v + n, ...): f receives a pointer at offset n, through that argument.
void ptr_checker_t::note_callee(cexpr_t *call, citem_t *arg, uint32_t offset) {
  if (call->x == nullptr || call->x->op != cot_obj || !is_code_address(call->x->obj_ea)) return;
  const ea_t callee = call->x->obj_ea;
  builder->function_offsets[callee] = offset;
  argument_t record;
  record.count = call->a != nullptr ? int32_t(call->a->size()) : 0;
  record.position = -1;
  for (int32_t i = 0; i < record.count; ++i)
    if (&(*call->a)[i] == arg) record.position = i;
  builder->arguments[callee] = record;
}

bool ptr_checker_t::save_locals(cfunc_t *f) {
  if (f == nullptr) return false;
  lvars_t *lvars = f->get_lvars();
  if (builder != nullptr && lvars != nullptr) {
    for (int32_t idx : tracked)
      if (idx >= 0 && size_t(idx) < lvars->size())
        builder->add_local(f->entry_ea, {get_delta(idx), (*lvars)[idx]});
  }
  if (builder != nullptr)
    for (const auto &[ea, list] : builder->locals)
      for (const followed_lvar_t &lv : list)
        print("ea: 0x%08X  loc: %08X defea: %08X offset: %d\n", ea, lv.locator.location,
              lv.locator.defea, lv.offset);
  return true;
}

bool get_scan_target(vdui_t &vu, int32_t *varidx, bool *is_global) {
  *varidx = -1;
  if (lvar_t *lv = vu.item.get_lvar(); lv != nullptr) {
    lvars_t *lvars = vu.cfunc != nullptr ? vu.cfunc->get_lvars() : nullptr;
    if (lvars == nullptr) return false;
    *varidx = lvar_index(lvars, lv);
    *is_global = false;
    return true;
  }
  const cexpr_t *e = expr_under_cursor(vu, cot_obj);
  if (e == nullptr) return false;
  const citem_t *parent = parent_in_view(vu, e);
  if (parent == nullptr) return false;
  if (parent->op == cot_call && static_cast<const cexpr_t *>(parent)->x == e) return false;
  *varidx = int32_t(e->obj_ea);
  *is_global = true;
  return true;
}

namespace {

bool eligible(cfunc_t &func, int32_t varidx, bool is_global) {
  lvars_t *lvars = func.get_lvars();
  if (lvars == nullptr) return false;
  if (is_global) return true;
  if (varidx < 0 || size_t(varidx) >= lvars->size()) return false;
  const lvar_t &lv = (*lvars)[varidx];
  return !lv.type().is_ptr() && lv.width == int(inf.cc.size_i);
}

// The functions that use a scanned global receive a pointer to the start of the structure.
void note_global_users(new_struc_t &builder, ea_t ea) {
  builder.add_global(ea);
  for (ea_t from = get_first_dref_to(ea); from != BADADDR; from = get_next_dref_to(ea, from))
    if (const func_t *pfn = get_func(from); pfn != nullptr)
      builder.function_offsets[pfn->startEA] = 0;
}

// The offset this function was reached with, against the master offset. False when the user
// cancels.
bool settle_master_offset(new_struc_t &builder, ea_t func_ea) {
  auto [it, inserted] = builder.function_offsets.emplace(func_ea, uint32_t(builder.master_offset));
  if (inserted || int32_t(it->second) == builder.master_offset) return true;
  switch (askyn_c(1, "Do you want to set master offset to %d ? (instead of %d)",
                  int32_t(it->second), builder.master_offset)) {
    case 1:
      builder.master_offset = int32_t(it->second);
      return true;
    case 0:
      it->second = uint32_t(builder.master_offset);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool scan_variable(vdui_t &vu, new_struc_t *builder) {
  int32_t varidx;
  bool is_global = false;
  if (!get_scan_target(vu, &varidx, &is_global)) return false;
  cfunc_t *func = vu.cfunc.get();
  if (func == nullptr || !eligible(*func, varidx, is_global)) return false;
  if (builder != nullptr) {
    if (is_global) note_global_users(*builder, ea_t(varidx));
    if (!settle_master_offset(*builder, func->entry_ea)) return false;
    print("scanning varidx: %08X\n", varidx);
  }
  ptr_checker_t checker(varidx, builder != nullptr, builder);
  int found = checker.apply_to(&func->body, nullptr);
  if (builder == nullptr) return found != 0;
  checker.save_locals(func);
  return !builder->is_empty();
}
