// The lifter's steps, in order: decode and cut into blocks, run the blocks over the frame,
// find the variables, structure, write.
#include "decompiler/lifter/lifter.hpp"

#include <set>

#include "decompiler/lifter/dataflow.hpp"
#include "decompiler/lifter/writer.hpp"
#include "funcs.hpp"

namespace {

std::set<ea_t> &lifted_marks() {
  static std::set<ea_t> marks;
  return marks;
}

}  // namespace

void set_lifted_decompilation(ea_t ea, bool lifted) {
  if (lifted)
    lifted_marks().insert(ea);
  else
    lifted_marks().erase(ea);
}

bool lifted_decompilation(ea_t ea) { return lifted_marks().count(ea) != 0; }

bool lift_function(func_t *pfn, lifted_source *out, ea_t *errea, qstring *why) {
  using namespace lifter;
  decoder dec;
  flow_graph g;
  if (!build_flow(pfn, dec, &g)) {
    *errea = g.error_ea;
    *why = g.error;
    return false;
  }
  callee_table callees(dec);
  // When the stack does not balance, callees that may pop a hidden pointer are assumed to, one
  // more at a time, as long as that is what the stack says: the first assumption under which
  // every path balances is kept.
  std::set<ea_t> assumed;
  lift_error first{BADADDR, ""};
  for (int attempt = 0; attempt < 8; ++attempt) {
    machine_context m(g, callees);
    m.assumed_purge = assumed;
    lifted_body body;
    try {
      run_dataflow(m, &body);
    } catch (const lift_error &e) {
      if (first.ea == BADADDR) first = e;
      bool stack = e.why.find("stack") != std::string::npos;
      ea_t next = BADADDR;
      for (ea_t c : m.purge_candidates)
        if (assumed.count(c) == 0 && c < e.ea && (next == BADADDR || c > next)) next = c;
      if (!stack || next == BADADDR) break;
      assumed.insert(next);
      continue;
    }
    written_function w = write_function(pfn, m, body);
    out->text = w.text;
    out->call_eas = std::move(w.call_eas);
    return true;
  }
  *errea = first.ea;
  *why = first.why;
  return false;
}
