// Filling the class store from the database: structures that look like classes, the
// functions of their tables, and the functions that store a table.
#include "classes/class_commands.hpp"
#include "classes/class_store.hpp"
#include "classes/vtable_struct.hpp"
#include "core/helpers.hpp"

namespace {

constexpr size_t name_size = 512;
constexpr size_t slot_size = 4;

// Letters compared in either case, without a call into the locale for every character of
// every structure's first member name.
bool is_letter(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

bool starts_with_vt(const char *name) { return is_letter(name[0], 'v') && is_letter(name[1], 't'); }

bool contains_vt_(const char *name) {
  for (const char *p = name; p[0] != '\0' && p[1] != '\0' && p[2] != '\0'; ++p)
    if (is_letter(p[0], 'v') && is_letter(p[1], 't') && p[2] == '_') return true;
  return false;
}

bool looks_like_table_pointer(const char *name) {
  return starts_with_vt(name) || contains_vt_(name);
}

// Whether the 4 bytes of a slot at `slot` lie in the database; a slot that would wrap round
// the address space does not.
bool slot_in_database(ea_t slot) {
  return slot <= BADADDR - (slot_size - 1) && isEnabled(slot) && isEnabled(slot + slot_size - 1);
}

// A slot's function, and for a thunk its target and the pointer it jumps through.
void add_slot_functions(class_functions_appender_t *functions, ea_t fncea) {
  func_t *pfn = get_func(fncea);
  if (pfn == nullptr || pfn->startEA != fncea) return;
  functions->add(fncea);
  if ((pfn->flags & FUNC_THUNK) == 0) return;
  ea_t target = BADADDR;
  ea_t target2 = calc_thunk_func_target(pfn, &target);
  if (target2 == BADADDR) return;
  functions->add(target2);
  if (target != BADADDR) functions->add(target);
}

// The table runs until the next slot carries a name of its own, or the database ends.
void add_table_functions(class_functions_appender_t *functions, ea_t table) {
  for (ea_t slot = table; slot_in_database(slot); slot += slot_size) {
    add_slot_functions(functions, get_long(slot));
    if (slot > BADADDR - slot_size) break;
    if (has_any_name(getFlags(slot + slot_size))) break;
  }
}

// The functions that refer to the table (its class's constructors and destructors); the count
// of references from inside a function.
size_t add_table_referrers(class_functions_appender_t *functions, ea_t table) {
  size_t from_functions = 0;
  for (ea_t from = get_first_dref_to(table); from != BADADDR;
       from = get_next_dref_to(table, from)) {
    func_t *pfn = get_func(from);
    if (pfn == nullptr) continue;
    functions->add(pfn->startEA);
    ++from_functions;
  }
  return from_functions;
}

// The table structure the first member's type leads to; BADADDR when none.
tid_t first_member_table_struc(const member_t &first) {
  typestring type;
  if (!get_member_type(&first, &type)) return BADADDR;
  tid_t id = struc_id_of_type(type);
  return get_struc(id) != nullptr ? id : BADADDR;
}

void import_structure(tid_t id) {
  struc_t *sptr = get_struc(id);
  if (sptr == nullptr || sptr->memqty == 0) return;
  const member_t &first = sptr->members[0];
  char name[name_size];
  if (get_member_name(first.id, name, sizeof(name)) <= 0) return;
  if (!looks_like_table_pointer(name)) return;
  // A class whose record is cached is in the store already.
  class_info_t *ci = find_class(id);
  if (ci == nullptr) add_class(id);
  tid_t table_struc = first_member_table_struc(first);
  if (table_struc == BADADDR) return;
  // A class the cache cannot take gets no record to fill: its table is not worth reading.
  if (!class_cache_can_hold(id)) return;
  ea_t table = BADADDR;
  if (!get_vtable_address(table_struc, &table)) return;
  if (ci == nullptr) ci = find_class(id);
  if (ci == nullptr) return;
  // One list of the functions known, and one write of the record once all are added; a
  // record the import leaves as it was (the usual case when the command is run again) is
  // stored already.
  const bool new_table = ci->vtable != table;
  const size_t known = ci->functions.size();
  ci->vtable = table;
  class_functions_appender_t functions(ci);
  add_table_functions(&functions, table);
  add_table_referrers(&functions, table);
  if (new_table || ci->functions.size() != known) save_class(ci);
}

}  // namespace

bool add_to_classes() {
  TCustomControl *viewer = get_current_viewer();
  if (viewer == nullptr) return false;
  place_t *place = get_custom_viewer_place(viewer, false, nullptr, nullptr);
  const structplace_t *sp = dynamic_cast<const structplace_t *>(place);
  if (sp == nullptr) return false;
  return add_class(get_struc_by_idx(sp->idx)) != BADADDR;
}

bool import_from_structures() {
  for (uval_t idx = get_first_struc_idx(); idx != BADADDR; idx = get_next_struc_idx(idx))
    import_structure(get_struc_by_idx(idx));
  return true;
}

bool add_ctors_dtors(class_info_t *ci) {
  if (ci == nullptr || ci->vtable == BADADDR) return false;
  class_functions_appender_t functions(ci);
  return add_table_referrers(&functions, ci->vtable) > 0;
}
