// The decompiler's event callbacks.
#include <algorithm>

#include "decompiler/decompiler_host.hpp"

namespace {

struct callback_entry {
  hexrays_cb_t *cb;
  void *ud;
};

std::vector<callback_entry> &callbacks() {
  static std::vector<callback_entry> list;
  return list;
}

bool installed(const callback_entry &e) {
  for (const callback_entry &c : callbacks())
    if (c.cb == e.cb && c.ud == e.ud) return true;
  return false;
}

}  // namespace

bool install_hexrays_callback(hexrays_cb_t *callback, void *ud) {
  if (callback == nullptr) return false;
  callback_entry e{callback, ud};
  if (!installed(e)) callbacks().push_back(e);
  return true;
}

int remove_hexrays_callback(hexrays_cb_t *callback, void *ud) {
  auto &list = callbacks();
  size_t before = list.size();
  std::erase_if(list, [&](const callback_entry &c) {
    return c.cb == callback && (ud == nullptr || c.ud == ud);
  });
  return int(before - list.size());
}

bool hexrays_callbacks_installed() { return !callbacks().empty(); }

// Maturity and view notifications go to every callback; keys and clicks stop at the first
// callback that takes them. A callback may install or remove callbacks while it runs: the
// round covers those present at its start that are still installed at their turn.
int raise_hexrays_event(int code, ...) {
  const auto event = hexrays_event_t(code);
  bool to_all = event == hxe_maturity || event == hxe_open_pseudocode ||
                event == hxe_close_pseudocode || event == hxe_refresh_pseudocode ||
                event == hxe_func_printed || event == hxe_text_ready;
  std::vector<callback_entry> round = callbacks();
  int answer = 0;
  for (const callback_entry &e : round) {
    if (!installed(e)) continue;
    va_list va;
    va_start(va, code);
    int r = e.cb(e.ud, event, va);
    va_end(va);
    if (r != 0 && answer == 0) answer = r;
    if (r != 0 && !to_all) break;
  }
  return answer;
}
