// Attaching: while the decompiler is present it answers the plug-in's UI broadcast with its
// API code and hands over its dispatcher.
#include "decompiler/decompiler_host.hpp"
#include "loader.hpp"

struct hexrays_dispatcher_t {
  const char *version;
};

namespace {

hexrays_dispatcher_t dispatcher{"2.0.0.0 (quillon)"};
bool present = true;

int idaapi on_ui(void *, int code, va_list va) {
  if (code != ui_broadcast || !present) return 0;
  uint32 lo = va_arg(va, uint32);
  uint32 hi = va_arg(va, uint32);
  void *where = va_arg(va, void *);
  if (lo != HEXRAYS_API_MAGIC_LO || hi != HEXRAYS_API_MAGIC_HI || where == nullptr) return 0;
  *(hexdsp_t *)where = &dispatcher;
  return int(HEXRAYS_API_MAGIC_LO);
}

// Hooked once, when the host library is loaded; the presence switch decides the answer.
struct ui_hook {
  ui_hook() { hook_to_notification_point(HT_UI, on_ui, nullptr); }
} hook;

}  // namespace

void set_decompiler_present(bool on) {
  present = on;
  // Make sure the hook is there even when an earlier session removed every HT_UI hook.
  unhook_from_notification_point(HT_UI, on_ui, nullptr);
  hook_to_notification_point(HT_UI, on_ui, nullptr);
}

bool decompiler_present() { return present; }

const char *get_hexrays_version() { return dispatcher.version; }
