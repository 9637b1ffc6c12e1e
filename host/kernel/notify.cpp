// Notification points: callbacks hooked per point, called in hook order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/database.hpp"
#include "loader.hpp"

namespace {

// Equality takes both fields, so one callback hooked with two different user_data values makes two
// hooks.
struct hook_entry {
  hook_cb_t *cb;
  void *user_data;
  bool operator==(const hook_entry &) const = default;
};

// The lists are built on the first call, so hooking works even during static initialization.
// `type` indexes the array unchecked: callers test valid_point first or loop within its range.
std::vector<hook_entry> &hooks(hook_type_t type) {
  static std::vector<hook_entry> points[HT_GRAPH + 1];
  return points[type];
}

bool valid_point(hook_type_t type) { return type >= HT_IDP && type <= HT_GRAPH; }

}  // namespace

// Refuses a pair already hooked at this point, so a round calls it once at most.
bool hook_to_notification_point(hook_type_t hook_type, hook_cb_t *cb, void *user_data) {
  if (!valid_point(hook_type) || cb == nullptr) return false;
  auto &list = hooks(hook_type);
  hook_entry e{cb, user_data};
  if (std::find(list.begin(), list.end(), e) != list.end()) return false;
  list.push_back(e);
  return true;
}

// user_data nullptr removes every hook of the callback.
int unhook_from_notification_point(hook_type_t hook_type, hook_cb_t *cb, void *user_data) {
  if (!valid_point(hook_type)) return 0;
  auto &list = hooks(hook_type);
  size_t before = list.size();
  std::erase_if(list, [&](const hook_entry &e) {
    return e.cb == cb && (user_data == nullptr || e.user_data == user_data);
  });
  return int(before - list.size());
}

// Removes the hooks whose callback lies in [lo, hi). The result names a point once per hook
// removed, so a point may repeat.
qvector<hook_type_t> unhook_module_callbacks(const void *lo, const void *hi) {
  auto l = reinterpret_cast<uintptr_t>(lo), h = reinterpret_cast<uintptr_t>(hi);
  qvector<hook_type_t> removed;
  for (int t = HT_IDP; t <= HT_GRAPH; ++t) {
    auto type = hook_type_t(t);
    std::erase_if(hooks(type), [&](const hook_entry &e) {
      auto p = reinterpret_cast<uintptr_t>(e.cb);
      if (p < l || p >= h) return false;
      removed.push_back(type);
      return true;
    });
  }
  return removed;
}

// A callback may hook or unhook while the round runs: the round goes over the hooks present
// when it started that are still hooked when their turn comes.
int invoke_callbacks(hook_type_t hook_type, int notification_code, va_list va) {
  if (!valid_point(hook_type)) return 0;
  std::vector<hook_entry> round = hooks(hook_type);
  for (const hook_entry &e : round) {
    // Fetched anew on each turn, since the previous callback may have changed the list.
    auto &live = hooks(hook_type);
    if (std::find(live.begin(), live.end(), e) == live.end()) continue;
    // A callback that reads its arguments uses up the va_list, so each one gets a fresh copy.
    va_list args;
    va_copy(args, va);
    int answer = e.cb(e.user_data, notification_code, args);
    va_end(args);
    // The first nonzero answer ends the round; later hooks are not called.
    if (answer != 0) return answer;
  }
  return 0;
}

int notify_hooks(hook_type_t hook_type, int notification_code, ...) {
  va_list va;
  va_start(va, notification_code);
  int answer = invoke_callbacks(hook_type, notification_code, va);
  va_end(va);
  return answer;
}

// Answers are dropped, though a nonzero one still ends the round.
void notify_idb(int code, ...) {
  if (db().silent) return;
  va_list va;
  va_start(va, code);
  invoke_callbacks(HT_IDB, code, va);
  va_end(va);
}
