// The structure builder's memory between user actions: the fields seen so far, each with its
// candidate types, and the bookkeeping that lets the work go on in other functions (the
// functions that receive the pointer, the followed variables, the scanned globals) and the
// finished type be applied. One builder per process: every scan adds to it until a
// finalization consumes it.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/sdk.hpp"

// One candidate type of a field. Two candidates are the same when their types are byte-wise
// equal; whether they are enabled does not count.
struct type_record_t {
  typestring type;
  bool enabled = true;
  bool operator==(const type_record_t &r) const { return type == r.type; }
};

// One field: the candidates in the order they were first seen (the first enabled one becomes
// the member's type), how many are disabled, the array mark and the view's nesting level.
struct scan_info_v2_t {
  std::vector<type_record_t> types;
  int32_t disabled = 0;  // always the number of records of `types` that are not enabled
  bool is_array = false;
  int32_t nesting = 0;
};

// Which argument of a call carried the pointer, and how many arguments that call had.
struct argument_t {
  int32_t position = 0;
  int32_t count = 0;
  bool operator==(const argument_t &r) const = default;
};

// A local variable of a scanned function that points into the structure, at `offset`.
struct followed_lvar_t {
  int32_t offset = 0;
  lvar_locator_t locator;
  bool operator==(const followed_lvar_t &r) const {
    return offset == r.offset && locator == r.locator;
  }
};

struct new_struc_t {
  // Keyed by unsigned offset: an offset computed below zero wraps and sorts after the others.
  // A field's position in this order is its index in the view.
  std::map<uint32_t, scan_info_v2_t> fields;
  // Where inside the structure the scanned target points: the base of the next scans.
  int32_t master_offset = 0;
  // For each scan base, the highest offset reached through it.
  std::map<uint32_t, uint32_t> last_accessed;
  // Functions that receive a pointer into the structure, with the offset it points at.
  std::map<uint32_t, uint32_t> function_offsets;
  // Functions of function_offsets the user has been taken to.
  std::set<uint32_t> visited;
  // For functions reached through a call: the argument that carried the pointer.
  std::map<uint32_t, argument_t> arguments;
  // Scanned global objects, in the order they were scanned, no duplicates.
  std::vector<ea_t> globals;
  // Per scanned function: its variables that point into the structure, no duplicates.
  std::map<uint32_t, std::vector<followed_lvar_t>> locals;
  // Types decided for particular offsets (by packing and by finalization).
  std::map<int32_t, typestring> member_types;

  // The field at `offset`, created empty when absent.
  scan_info_v2_t &field_at(uint32_t offset);
  // Appends `type` as an enabled candidate unless an equal one is there; true when appended.
  bool add_candidate(scan_info_v2_t &field, const typestring &type);
  // The highest offset reached through `base` becomes at least `offset`.
  void note_access(uint32_t base, uint32_t offset);

  int field_count() const { return int(fields.size()); }
  // The field at a view index, fields.end() when there is none.
  std::map<uint32_t, scan_info_v2_t>::iterator field_by_index(int index);
  std::map<uint32_t, scan_info_v2_t>::const_iterator field_by_index(int index) const;
  // Number of candidates of the field at a view index; 0 past the last field.
  int type_count(int index) const;
  // Flips one candidate and keeps `disabled` in step; false when an index is out of range.
  bool toggle_candidate(int index, int candidate);
  // The first enabled candidate; false when none is enabled.
  static bool chosen_type(const scan_info_v2_t &field, typestring *type);
  // More than one candidate is enabled.
  static bool has_conflict(const scan_info_v2_t &field);
  bool is_empty() const { return fields.empty(); }

  void add_global(ea_t ea);
  // Adds the pair to the function's list unless it is there already.
  void add_local(ea_t func_ea, const followed_lvar_t &lvar);

  // Forgets everything; the master offset goes back to 0.
  void clear();
};

// The process-wide builder, created empty when the plug-in loads.
new_struc_t &the_builder();
