// The analysis queue and the stand-in processor module that works it off. Reanalysing an
// instruction (AU_USED) rebuilds the code reference the processor module derives from its
// alternate-call netnode: an altval (tag 'A') at the instruction's address holding the
// call's target plus 1.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

// The value of a hexadecimal digit, -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to 8 hexadecimal digits, "0x" or "0X" before them allowed.
bool parse_hex(std::string_view s, ea_t *value) {
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (s.empty() || s.size() > 8) return false;
  ea_t v = 0;
  for (char c : s) {
    int digit = hex_digit(c);
    if (digit < 0) return false;
    v = v * 16 + ea_t(digit);
  }
  *value = v;
  return true;
}

// A name, or a hexadecimal number; names win, so a function called "add" stays reachable.
// No name starts with a digit (address, dummy and structure names alike), so such a term is
// read as a number without a name lookup.
bool parse_term(std::string_view s, ea_t *value) {
  if (s[0] >= '0' && s[0] <= '9') return parse_hex(s, value);
  ea_t named = get_name_ea(BADADDR, qstring(s).c_str());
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
  std::string_view s = str;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  if (s.empty()) return false;
  ea_t value = 0;
  if (parse_term(s, &value)) {
    *pea = value;
    return true;
  }
  size_t plus = s.rfind('+');
  ea_t base = 0, delta = 0;
  if (plus == std::string_view::npos || plus == 0 || !parse_term(s.substr(0, plus), &base) ||
      !parse_hex(s.substr(plus + 1), &delta))
    return false;
  *pea = base + delta;
  return true;
}
