// The user-interface broadcast: a 64-bit code in two halves, answered by the first HT_UI
// handler that knows it.
#include "kernwin.hpp"

int ui_broadcast_call(uint32 code_lo, uint32 code_hi, void *a, void *b) {
  return notify_hooks(HT_UI, ui_broadcast, code_lo, code_hi, a, b);
}
