/*
 * Measures the selected run, collects the structures of exactly that size whose members line up
 * with it, and opens the one the user picks.
 */
#include "analysis/struct_matching.hpp"

#include "analysis/struc_offsets.hpp"
#include "core/choosers.hpp"
#include "core/helpers.hpp"

bool which_struct_matches(uval_t idx, uval_t from, uval_t to) {
  const struc_t *source = ordinary_struc_at(idx);
  if (source == nullptr) return false;
  // A selection ending in a gap has no last member to measure the run by.
  const member_t *last = get_member(source, to);
  if (last == nullptr) return false;
  // The end of the run is the last member's end: from 8, to 16 and a 4-byte last member give 12.
  const asize_t size = to + member_size(last) - from;
  struc_chooser_t chooser;
  chooser.strucs = collect_structures([&](const struc_t *candidate) {
    return get_struc_size(candidate) == size && struc_fits_at(source, from, candidate);
  });
  print("found %d candidate structs\n", int(chooser.strucs.size()));
  if (chooser.show("possible matches", 40) > 0 && size_t(chooser.picked) <= chooser.strucs.size())
    open_structs_window(chooser.strucs[chooser.picked - 1], 0);
  return true;
}
