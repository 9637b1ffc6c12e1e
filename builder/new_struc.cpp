/*
 * Keeps the state gathered about one structure: fields by offset with their candidate types, and
 * the functions, globals and locals to follow. Fields live in an ordered map, so the index used by
 * the view is a position in offset order and shifts when a field is added or erased before it.
 * Each field's disabled count must match its records, because conflict detection relies on the
 * count alone.
 */
#include "builder/new_struc.hpp"

#include <algorithm>

// Creates an empty field when the offset is new, so it is no mere lookup.
scan_info_v2_t &new_struc_t::field_at(uint32_t offset) { return fields[offset]; }

bool new_struc_t::add_candidate(scan_info_v2_t &field, const typestring &type) {
  for (const type_record_t &record : field.types)
    if (record.type == type) return false;
  field.types.push_back({type, true});
  return true;
}

// Looked up before inserting: most accesses reach a base already noted, and emplace would make
// and free a node for each of them.
void new_struc_t::note_access(uint32_t base, uint32_t offset) {
  auto it = last_accessed.lower_bound(base);
  if (it == last_accessed.end() || it->first != base)
    last_accessed.emplace_hint(it, base, offset);
  else
    it->second = std::max(it->second, offset);
}

std::map<uint32_t, scan_info_v2_t>::iterator new_struc_t::field_by_index(int index) {
  if (index < 0 || index >= field_count()) return fields.end();
  // Steps through the map one node at a time, so the cost grows with the index.
  return std::next(fields.begin(), index);
}

std::map<uint32_t, scan_info_v2_t>::const_iterator new_struc_t::field_by_index(int index) const {
  if (index < 0 || index >= field_count()) return fields.end();
  return std::next(fields.begin(), index);
}

int new_struc_t::type_count(int index) const {
  auto it = field_by_index(index);
  return it == fields.end() ? 0 : int(it->second.types.size());
}

bool new_struc_t::toggle_candidate(int index, int candidate) {
  auto it = field_by_index(index);
  if (it == fields.end()) return false;
  scan_info_v2_t &field = it->second;
  if (candidate < 0 || size_t(candidate) >= field.types.size()) return false;
  type_record_t &record = field.types[candidate];
  record.enabled = !record.enabled;
  // Moves with the flag, so disabling adds one and enabling takes it back.
  field.disabled += record.enabled ? -1 : 1;
  return true;
}

bool new_struc_t::chosen_type(const scan_info_v2_t &field, typestring *type) {
  // The earliest enabled candidate wins; a null type only asks whether there is one.
  for (const type_record_t &record : field.types) {
    if (!record.enabled) continue;
    if (type != nullptr) *type = record.type;
    return true;
  }
  return false;
}

bool new_struc_t::has_conflict(const scan_info_v2_t &field) {
  // True while at least two candidates are enabled: of three, one disabled gives 2 < 3, two
  // disabled give 3 < 3 and no conflict.
  return size_t(field.disabled) + 1 < field.types.size();
}

void new_struc_t::add_global(ea_t ea) {
  if (std::find(globals.begin(), globals.end(), ea) == globals.end()) globals.push_back(ea);
}

void new_struc_t::add_local(ea_t func_ea, const followed_lvar_t &lvar) {
  std::vector<followed_lvar_t> &list = locals[func_ea];
  if (std::find(list.begin(), list.end(), lvar) == list.end()) list.push_back(lvar);
}

// Empties the object in place, so an open view's pointer to it stays valid.
void new_struc_t::clear() {
  fields.clear();
  master_offset = 0;
  last_accessed.clear();
  function_offsets.clear();
  visited.clear();
  arguments.clear();
  globals.clear();
  locals.clear();
  member_types.clear();
}

new_struc_t &the_builder() {
  static new_struc_t builder;
  return builder;
}
