// Cross-references, indexed both ways so that walks in either direction are in address order.
#include <optional>

#include "kernel/database.hpp"
#include "xref.hpp"

namespace {

bool add_ref(ea_t from, ea_t to, uchar type, bool iscode) {
  if (!isEnabled(to) || from == BADADDR) return false;
  database &d = db();
  xref_rec &r = d.xrefs_to[{to, from}];
  r.type = type & ~XREF_USER;
  r.iscode = iscode;
  r.user = (type & XREF_USER) != 0;
  // A loader adds references instruction after instruction: at the end is the common place.
  d.xrefs_from.insert(d.xrefs_from.end(), {from, to});
  // `to` has a reference now; its name is what it was.
  flags_t *f = flag_slot(to);
  *f |= FF_REF;
  relabel(f);
  return true;
}

bool del_ref(ea_t from, ea_t to, bool iscode) {
  database &d = db();
  auto it = d.xrefs_to.find({to, from});
  if (it == d.xrefs_to.end() || it->second.iscode != iscode) return false;
  d.xrefs_to.erase(it);
  d.xrefs_from.erase({from, to});
  refresh_label(to);
  return true;
}

bool is_far_code(const xref_rec &r) { return r.iscode && r.type != fl_F; }

// The walks below go over the references of one address in address order: `after` is the
// reference a walk stands at, none when it starts. Nothing follows BADADDR, so a walk that has
// ended stays ended.

// Next reference to `to` that `wanted` accepts.
template <class Pred>
ea_t next_to(ea_t to, std::optional<ea_t> after, Pred wanted) {
  if (after == BADADDR) return BADADDR;
  auto &map = db().xrefs_to;
  auto it = after ? map.upper_bound({to, *after}) : map.lower_bound({to, 0});
  for (; it != map.end() && it->first.first == to; ++it)
    if (wanted(it->second)) return it->first.second;
  return BADADDR;
}

// Next reference from `from` that `wanted` accepts.
template <class Pred>
ea_t next_from(ea_t from, std::optional<ea_t> after, Pred wanted) {
  if (after == BADADDR) return BADADDR;
  database &d = db();
  auto it = after ? d.xrefs_from.upper_bound({from, *after}) : d.xrefs_from.lower_bound({from, 0});
  for (; it != d.xrefs_from.end() && it->first == from; ++it)
    if (wanted(d.xrefs_to.at({it->second, from}))) return it->second;
  return BADADDR;
}

bool is_data(const xref_rec &r) { return !r.iscode; }

}  // namespace

bool add_dref(ea_t from, ea_t to, dref_t type) { return add_ref(from, to, uchar(type), false); }
void del_dref(ea_t from, ea_t to) { del_ref(from, to, false); }
bool add_cref(ea_t from, ea_t to, cref_t type) { return add_ref(from, to, uchar(type), true); }
bool del_cref(ea_t from, ea_t to, bool expand) { return del_ref(from, to, true); }

ea_t get_first_dref_to(ea_t to) { return next_to(to, std::nullopt, is_data); }
ea_t get_next_dref_to(ea_t to, ea_t current) { return next_to(to, current, is_data); }
ea_t get_first_dref_from(ea_t from) { return next_from(from, std::nullopt, is_data); }
ea_t get_next_dref_from(ea_t from, ea_t current) { return next_from(from, current, is_data); }
ea_t get_first_cref_to(ea_t to) { return next_to(to, std::nullopt, is_far_code); }
ea_t get_next_cref_to(ea_t to, ea_t current) { return next_to(to, current, is_far_code); }
ea_t get_first_fcref_from(ea_t from) { return next_from(from, std::nullopt, is_far_code); }
ea_t get_next_fcref_from(ea_t from, ea_t current) { return next_from(from, current, is_far_code); }

qvector<xref_info_t> get_xrefs_to(ea_t to) {
  qvector<xref_info_t> out;
  auto &map = db().xrefs_to;
  for (auto it = map.lower_bound({to, 0}); it != map.end() && it->first.first == to; ++it)
    out.push_back({it->first.second, to, it->second.type, it->second.iscode, it->second.user});
  return out;
}

qvector<xref_info_t> get_xrefs_from(ea_t from) {
  qvector<xref_info_t> out;
  database &d = db();
  for (auto it = d.xrefs_from.lower_bound({from, 0}); it != d.xrefs_from.end() && it->first == from;
       ++it) {
    const xref_rec &r = d.xrefs_to.at({it->second, from});
    out.push_back({from, it->second, r.type, r.iscode, r.user});
  }
  return out;
}
