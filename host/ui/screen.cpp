// The disassembly position (the "screen address") that jumpto moves.
#include "ida.hpp"
#include "kernwin.hpp"
#include "ui/transcript.hpp"

namespace {
// BADADDR here means that no jump has set a position yet.
ea_t screen_ea = BADADDR;
}

namespace ui {
void reset_screen_ea() { screen_ea = BADADDR; }
}  // namespace ui

bool jumpto(ea_t ea, int opnum, int uijmp_flags) {
  // Refused before the store, because BADADDR in screen_ea would read as unset.
  if (ea == BADADDR) return false;
  screen_ea = ea;
  ui::write_entry('#', qformat("disassembly at %a", ea) +
                           (opnum >= 0 ? qformat(", operand %d", opnum) : qstring()));
  return true;
}

ea_t get_screen_ea() {
  // Until a jump happens, inf.beginEA stands in, then inf.minEA if that is BADADDR too.
  if (screen_ea != BADADDR) return screen_ea;
  return inf.beginEA != BADADDR ? inf.beginEA : inf.minEA;
}
