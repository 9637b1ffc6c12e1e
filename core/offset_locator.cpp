#include "core/offset_locator.hpp"

#include "core/helpers.hpp"

namespace {

bool is_var(const cexpr_t *e) { return e != nullptr && e->op == cot_var; }
bool is_num(const cexpr_t *e) { return e != nullptr && e->op == cot_num && e->n != nullptr; }

int32 number_value(const cexpr_t *e) { return int32(uint32(e->n->value(e->type))); }

// The ancestor `up` levels above the visited item (0: the direct parent); nullptr past the
// root or when it is a statement.
const cexpr_t *ancestor(const parents_t &parents, size_t up) {
  if (up >= parents.size()) return nullptr;
  const citem_t *item = parents[parents.size() - 1 - up];
  return item != nullptr && item->is_expr() ? static_cast<const cexpr_t *>(item) : nullptr;
}

// The operand of the addition that is not `operand`.
const cexpr_t *other_operand(const cexpr_t *addition, const citem_t *operand) {
  return addition->x == operand ? addition->y : addition->x;
}

// Pointer arithmetic on a typed pointer counts elements: the size of one, 1 for byte and
// untyped pointers and for anything that is no pointer.
int32 element_size(const typestring &pointer_type) {
  if (!is_ptr_type(pointer_type)) return 1;
  typestring element = pointer_type;
  if (!strip_ptr_or_array(&element)) return 1;
  const size_t size = type_size(element);
  return size == BADSIZE || size == 0 ? 1 : int32(size);
}

}  // namespace

offset_locator_t::offset_locator_t(lvars_t *lvars_, lvar_t *start_var_)
    : lvars(lvars_), start_var(start_var_) {
  tracked_vars.insert(lvar_index(lvars, start_var));
}

bool offset_locator_t::is_tracked(const cexpr_t *e) const {
  return is_var(e) && tracked_vars.count(e->v.idx) != 0;
}

const char *offset_locator_t::name_of(const cexpr_t *var) const {
  if (var->v.idx < 0 || size_t(var->v.idx) >= lvars->size()) return "";
  return (*lvars)[var->v.idx].name.c_str();
}

int idaapi offset_locator_t::visit_expr(cexpr_t *e) {
  switch (e->op) {
    case cot_asg:
      follow_copy(e);
      break;
    case cot_memptr:
      if (is_tracked(e->x)) record_member_access(e);
      break;
    case cot_var:
      if (is_tracked(e)) record_variable_use(e);
      break;
    case cot_ptr:
      if (e->x != nullptr && e->x->op == cot_cast) record_cast_dereference(e);
      break;
    default:
      break;
  }
  return 0;
}

// w = v with v tracked makes w a copy.
bool offset_locator_t::follow_copy(const cexpr_t *assignment) {
  if (!is_var(assignment->x) || !is_var(assignment->y)) return false;
  if (is_tracked(assignment->y) && !is_tracked(assignment->x))
    tracked_vars.insert(assignment->x->v.idx);
  return true;
}

void offset_locator_t::record_member_access(const cexpr_t *access) {
  print("var: %s.%d\n", name_of(access->x), int(access->m));
  offsets.insert(int32(access->m));
}

// A tracked variable seen by itself: its offset comes from the additions above it, its access
// type from the casts above those.
void offset_locator_t::record_variable_use(const cexpr_t *var) {
  int32 delta1 = 0, delta2 = 0;
  bool found1 = true, found2 = false, array = false;
  size_t up = 0;
  const citem_t *below = var;
  const cexpr_t *node = ancestor(parents, up);
  if (node != nullptr && node->op == cot_add) {
    const cexpr_t *other = other_operand(node, below);
    found1 = is_num(other);
    if (found1) delta1 = number_value(other) * element_size(node->type);
    below = node;
    node = ancestor(parents, ++up);
    if (node != nullptr && node->op == cot_add) {
      other = other_operand(node, below);
      found2 = is_num(other);
      if (found2) delta2 = number_value(other) * element_size(node->type);
      array = true;
      below = node;
      node = ancestor(parents, ++up);
    }
  }
  if (!found1 && !found2) return;
  int32 delta = found2 ? delta2 : delta1;
  const bool cast_of_variable = up == 0;
  const cexpr_t *outermost_cast = nullptr;
  while (node != nullptr && node->op == cot_cast) {
    outermost_cast = node;
    below = node;
    node = ancestor(parents, ++up);
  }
  typestring access_type;
  if (outermost_cast != nullptr) {
    // (T *)v + n and (T *)v - n, as the decompiler writes an access n elements of T away
    // from a variable that is no pointer yet: taken literally, that would be offset 0.
    if (cast_of_variable && node != nullptr && (node->op == cot_add || node->op == cot_sub) &&
        node->x == below && is_num(node->y)) {
      const int32 n = number_value(node->y) * element_size(outermost_cast->type);
      delta = node->op == cot_add ? n : -n;
    }
    access_type = remove_pointer(outermost_cast->type);
  }
  offsets.insert(delta);
  print_variable_use(var, delta, access_type, array);
}

void offset_locator_t::print_variable_use(const cexpr_t *var, int32 delta,
                                          const typestring &access_type, bool array) const {
  char type_text[1024];
  const size_t size = access_type.empty() ? BADSIZE : access_type.size();
  if (size != BADSIZE && size > 0 &&
      print_type_to_one_line(type_text, sizeof(type_text), idati, access_type.u_str(), nullptr,
                             nullptr, access_type.f_str()) >= 0)
    print("new var: %s.%d [%s][array: %d]\n", name_of(var), int(delta), type_text, array ? 1 : 0);
  else
    print("new var: %s.%d[array:%d]\n", name_of(var), int(delta), array ? 1 : 0);
}

// *(T *)(v + n), *(T *)(v + x), *(T *)v.
void offset_locator_t::record_cast_dereference(const cexpr_t *deref) {
  const cexpr_t *x = deref->x->x;
  if (x == nullptr) return;
  if (x->op == cot_add && is_var(x->x)) {
    if (is_num(x->y)) {
      if (!is_tracked(x->x)) return;
      const int32 n = number_value(x->y) * element_size(x->type);
      print("var: %s.%d\n", name_of(x->x), int(n));
      offsets.insert(n);
    } else if (x->x->v.idx == lvar_index(lvars, start_var)) {
      print("xvar: %s\n", name_of(x->x));
    }
    return;
  }
  if (is_tracked(x)) {
    print("cast var: %s\n", name_of(x));
    offsets.insert(0);
  }
}
