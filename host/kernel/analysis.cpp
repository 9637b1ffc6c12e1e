// The analysis queue and the stand-in processor module that works it off. Reanalysing an
// instruction (AU_USED) rebuilds the code reference the processor module derives from its
// alternate-call netnode: an altval (tag 'A') at the instruction's address holding the
// call's target plus 1.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kernel/database.hpp"
#include "name.hpp"
#include "xref.hpp"

namespace {

const char *alt_call_node_name() {
  switch (ph.id) {
    case PLFM_MIPS:
      return "$ mips";
    case PLFM_ARM:
      return " $arm";
    default:
      return "$ vmm functions";
  }
}

void drop_alt_call_crefs(ea_t from) {
  database &d = db();
  for (auto it = d.xrefs_from.lower_bound({from, 0});
       it != d.xrefs_from.end() && it->first == from;) {
    ea_t to = it->second;
    auto ref = d.xrefs_to.find({to, from});
    if (ref != d.xrefs_to.end() && ref->second.alt_call) {
      d.xrefs_to.erase(ref);
      it = d.xrefs_from.erase(it);
      refresh_label(to);
    } else {
      ++it;
    }
  }
}

void reanalyse_instruction(ea_t ea) {
  drop_alt_call_crefs(ea);
  nodeidx_t node = netnode_check(alt_call_node_name(), 0, false);
  if (node == BADNODE) return;
  nodeidx_t stored = netnode(node).altval(ea, atag);
  if (stored == 0) return;
  ea_t target = stored - 1;
  if (ph.id == PLFM_ARM) target &= ~1u;  // bit 0 marks Thumb code, not part of the address
  if (!add_cref(ea, target, fl_CN)) return;
  db().xrefs_to[{target, ea}].alt_call = true;
}

void work_off(const analysis_request &r) {
  if (r.type != AU_USED && r.type != AU_CODE) return;
  for (ea_t ea = r.start; ea < r.end && ea >= r.start; ++ea) {
    flags_t f = get_flags_ex(ea, 0);
    if (isCode(f)) reanalyse_instruction(ea);
  }
}

}  // namespace

void create_processor_nodes() {
  netnode_check("$ vmm functions", 0, true);
  if (ph.id == PLFM_ARM || ph.id == PLFM_MIPS) netnode_check(alt_call_node_name(), 0, true);
}

void auto_mark_range(ea_t start, ea_t end, atype_t type) {
  if (end <= start) return;
  db().queue.push_back({start, end, type});
}

bool autoWait() {
  database &d = db();
  while (!d.queue.empty()) {
    analysis_request r = d.queue.front();
    d.queue.erase(d.queue.begin());
    work_off(r);
  }
  return true;
}

// The stand-in processor module keeps no stack-pointer deltas (pseudocode comes from the
// database, not from the instructions), so there is nothing that could change: false.
bool recalc_spd(ea_t cur_ea) { return false; }

void showAddr(ea_t ea) { db().display_ea = ea; }
ea_t get_auto_display_ea() { return db().display_ea; }

namespace {

bool parse_hex(const char *s, ea_t *value) {
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  if (*s == '\0' || std::strlen(s) > 8) return false;
  for (const char *p = s; *p != '\0'; ++p)
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  *value = ea_t(std::strtoul(s, nullptr, 16));
  return true;
}

// A name, or a hexadecimal number; names win, so a function called "add" stays reachable.
// No name starts with a digit (address, dummy and structure names alike), so such a term is
// read as a number without a name lookup.
bool parse_term(const char *s, ea_t *value) {
  if (std::isdigit(static_cast<unsigned char>(s[0]))) return parse_hex(s, value);
  ea_t named = get_name_ea(BADADDR, s);
  if (named != BADADDR) {
    *value = named;
    return true;
  }
  return parse_hex(s, value);
}

}  // namespace

// Accepts "NAME", "0x1234", "1234" (hexadecimal) and "NAME+OFFSET" with a hex offset.
bool atoea(const char *str, ea_t *pea) {
  if (str == nullptr || pea == nullptr) return false;
  qstring s = str;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t first = 0;
  while (first < s.size() && std::isspace(static_cast<unsigned char>(s[first]))) ++first;
  s = s.substr(first);
  if (s.empty()) return false;
  ea_t value = 0;
  if (parse_term(s.c_str(), &value)) {
    *pea = value;
    return true;
  }
  size_t plus = s.rfind('+');
  ea_t base = 0, delta = 0;
  if (plus == qstring::npos || plus == 0 || !parse_term(s.substr(0, plus).c_str(), &base) ||
      !parse_hex(s.c_str() + plus + 1, &delta))
    return false;
  *pea = base + delta;
  return true;
}
