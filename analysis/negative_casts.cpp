// The negative-offset cast rewrite and the pass that applies it to every built function.
#include "analysis/negative_casts.hpp"

#include "analysis/references_index.hpp"
#include "core/helpers.hpp"

std::vector<negative_cast_t> negative_casts;

namespace {

constexpr size_t struc_name_size = 512;
constexpr size_t type_name_size = 1024;
constexpr char container_of_name[] = "container_of";

// The container of S to use for a subtraction of n: the first backreference at offset n or
// beyond whose container still exists. False when none qualifies.
bool find_negative_struct_cast_parent(tid_t s, int32 n, tid_t *parent, int32 *offset) {
  for (const backref_t &e : backreferences_of(get_struc_idx(s))) {
    if (e.offset < n) continue;
    tid_t p = get_struc_by_idx(e.parent);
    if (p == BADADDR || get_struc(p) == nullptr) continue;
    *parent = p;
    *offset = e.offset;
    return true;
  }
  return false;
}

// A pointer to the local type of the structure, by its ordinal so a rename keeps it; empty
// when the structure has no local type.
typestring pointer_to_struc(tid_t id) {
  char name[type_name_size] = {};
  get_struc_name(id, name, sizeof(name));
  typestring ref = numbered_type_ref(name);
  return ref.empty() ? typestring() : make_pointer(ref);
}

// Searches the backreferences for the key and remembers what it finds; nullptr when the
// variable is no pointer to a structure of the database or nothing contains it there.
const negative_cast_t *choose_negative_cast(const negative_cast_candidate_t &c) {
  if (!c.vartype.is_ptr()) return nullptr;
  tid_t s = struc_id_of_type(c.vartype);
  if (s == BADADDR) return nullptr;
  tid_t parent = BADADDR;
  int32 m = 0;
  if (!find_negative_struct_cast_parent(s, c.n, &parent, &m)) {
    char name[struc_name_size] = {};
    get_struc_name(s, name, sizeof(name));
    print("negative casts: !find_negative_struct_cast_parent: %s, offset: %d\n", name, c.n);
    return nullptr;
  }
  typestring parent_type = pointer_to_struc(parent);
  if (parent_type.empty()) return nullptr;
  int32 delta = int32(uint32(m) - uint32(c.n));
  negative_casts.push_back({c.vartype, parent_type, c.n, delta, delta != 0});
  return &negative_casts.back();
}

// The container_of(var, n) arguments: the variable and the number leave the subtraction for
// the list, and the cast around the variable, which the call has no use for, is freed.
carglist_t *take_operands(cexpr_t *e, const negative_cast_candidate_t &c) {
  carglist_t *args = new carglist_t();
  // Both arguments at once: the list is allocated once instead of growing twice.
  args->reserve(2);
  e->x = e->y = nullptr;
  if (c.cast != nullptr) {
    c.cast->x = nullptr;
    delete c.cast;
  }
  args->push_back_moved(c.var);
  args->push_back_moved(c.number);
  return args;
}

}  // namespace

negative_cast_t *find_negative_cast(const typestring &vartype, int32 offset) {
  for (negative_cast_t &r : negative_casts)
    if (r.vartype == vartype && r.offset == offset) return &r;
  return nullptr;
}

bool negative_cast_candidate(cexpr_t *e, negative_cast_candidate_t *c) {
  if (e == nullptr || e->op != cot_sub || e->x == nullptr || e->y == nullptr || e->y->op != cot_num)
    return false;
  cexpr_t *cast = e->x->op == cot_cast ? e->x : nullptr;
  cexpr_t *var = cast != nullptr ? cast->x : e->x;
  if (var == nullptr || var->op != cot_var || var->v.mba == nullptr) return false;
  const lvar_t &lv = var->v.getv();
  *c = {var, cast, e->y, lv.type(), int32(uint32(e->y->numval()))};
  return true;
}

void convert_negative_cast(cexpr_t *e) {
  negative_cast_candidate_t c;
  if (!negative_cast_candidate(e, &c)) return;
  const negative_cast_t *choice = find_negative_cast(c.vartype, c.n);
  if (choice == nullptr) choice = choose_negative_cast(c);
  if (choice == nullptr) return;
  const typestring parent_type = choice->parent_type;
  const bool add_delta = choice->add_delta;
  const int32 delta = choice->delta;

  // The subtraction's node becomes the call (or the sum around it) in place: its parent keeps
  // pointing at it, and no node is made only to have its content moved here.
  const ea_t ea = e->ea;
  carglist_t *args = take_operands(e, c);
  e->cleanup();
  if (!add_delta) {
    e->op = cot_call;
    e->x = create_helper(false, typestring(), "%s", container_of_name);
    e->x->ea = ea;
    e->a = args;
    e->type = parent_type;
    return;
  }
  cexpr_t *call = call_helper(parent_type, args, "%s", container_of_name);
  call->ea = ea;
  call->x->ea = ea;
  e->op = cot_add;
  e->x = call;
  e->y = make_num(uint64(int64(delta)), nullptr, BADADDR, 0, no_sign, 0);
  e->ea = BADADDR;
}

int idaapi zero_converter_t::visit_expr(cexpr_t *e) {
  if (e->op != cot_sub) return 0;
  convert_negative_cast(e);
  // A parent whose type follows from the new node ends the walk of this function.
  return recalc_parent_types() ? 1 : 0;
}

void convert_negative_offset_casts(cfunc_t *func) {
  request_backreferences_refresh();
  zero_converter_t converter;
  converter.apply_to(&func->body, nullptr);
}
