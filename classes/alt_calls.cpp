// The processor module keeps, per indirect call instruction, the address it is to treat as the
// call's target: an altval (tag 'A') at the instruction's address holding the target plus 1, in
// a netnode whose name depends on the processor. The netnode is the processor module's; this
// file only opens it, so on a database without it every write is a no-op.
#include "classes/alt_calls.hpp"

#include "core/helpers.hpp"
#include "core/host_guard.hpp"

namespace {

// Analysis-queue code that makes the processor module reanalyse an instruction.
constexpr atype_t reanalyse_instruction = 40;
// Segment register that tells Thumb code from ARM code.
constexpr int arm_thumb_register = 20;

const char *alt_calls_node_name() {
  switch (ph.id) {
    case PLFM_MIPS:
      return "$ mips";
    case PLFM_ARM:
      return " $arm";
    default:
      return "$ vmm functions";
  }
}

netnode alt_calls_node() { return netnode(alt_calls_node_name()); }

// On ARM bit 0 of a code address says the code is Thumb; the target recorded for a call must
// carry it, or the processor module would decode the callee in the wrong mode.
ea_t with_thumb_bit(ea_t target) {
  if (ph.id != PLFM_ARM || (target & 1) != 0) return target;
  sel_t t = getSR(target, arm_thumb_register);
  if (t != 0 && t != BADSEL) target |= 1;
  return target;
}

}  // namespace

void set_alt_call(ea_t caller_ea, ea_t target) {
  netnode node = alt_calls_node();
  if (!isCode(get_flags_ex(caller_ea, 0))) return;
  if (target == BADADDR)
    node.altdel(caller_ea, atag);
  else
    node.altset(caller_ea, with_thumb_bit(target) + 1, atag);
  auto_mark_range(caller_ea, caller_ea + 1, reanalyse_instruction);
}

void reset_alt_calls(ea_t target) {
  netnode node = alt_calls_node();
  if (!node.exists()) return;
  for (nodeidx_t idx = node.alt1st(atag); idx != BADNODE;) {
    // Find the successor before deleting, so the walk does not depend on how the store
    // continues after an erased index.
    nodeidx_t next = node.altnxt(idx, atag);
    if (node.altval(idx, atag) - 1 == target) {
      node.altdel(idx, atag);
      auto_mark_range(idx, idx + 1, reanalyse_instruction);
      recalc_spd(idx);
    }
    idx = next;
  }
}

// The script always gets success and keeps its own return value.
error_t idaapi reset_alt_calls_idc(idc_value_t *argv, idc_value_t *) {
  guarded([argv] {
    print("reset_alt_idc is called with arg0=%x\n", argv[0].num);
    reset_alt_calls(ea_t(argv[0].num));
  });
  return eOk;
}
