// Notification points: removing the hooks of a module that is being unloaded.
#include <gtest/gtest.h>

#include <cstdint>

#include "loader.hpp"

namespace {

int idaapi module_hook(void *, int, va_list) { return 0; }
int idaapi host_hook(void *, int, va_list) { return 0; }

// Ranges around a callback's entry stand for a module's mapped code.
const void *entry(hook_cb_t *cb, intptr_t delta = 0) {
  return reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(cb) + delta);
}

// Removes (and counts) what is left of a callback's hooks on a point.
int remaining(hook_type_t point, hook_cb_t *cb) {
  return unhook_from_notification_point(point, cb, nullptr);
}

}  // namespace

TEST(notification_points, unloading_a_module_removes_only_its_hooks_on_every_point) {
  int a = 0, b = 0;
  ASSERT_TRUE(hook_to_notification_point(HT_UI, module_hook, &a));
  ASSERT_TRUE(hook_to_notification_point(HT_IDB, module_hook, &a));
  ASSERT_TRUE(hook_to_notification_point(HT_UI, module_hook, &b));
  ASSERT_TRUE(hook_to_notification_point(HT_UI, host_hook, &a));
  ASSERT_TRUE(hook_to_notification_point(HT_IDB, host_hook, &a));

  EXPECT_EQ(unhook_module_callbacks(entry(module_hook), entry(module_hook, 1)),
            qvector<hook_type_t>({HT_UI, HT_UI, HT_IDB}));
  EXPECT_EQ(remaining(HT_UI, module_hook), 0);
  EXPECT_EQ(remaining(HT_IDB, module_hook), 0);
  EXPECT_EQ(remaining(HT_UI, host_hook), 1) << "a callback outside the range stays hooked";
  EXPECT_EQ(remaining(HT_IDB, host_hook), 1);
  EXPECT_TRUE(unhook_module_callbacks(entry(module_hook), entry(module_hook, 1)).empty())
      << "nothing left to remove";
}

TEST(notification_points, a_module_range_includes_its_start_and_excludes_its_end) {
  ASSERT_TRUE(hook_to_notification_point(HT_GRAPH, module_hook, nullptr));
  EXPECT_TRUE(unhook_module_callbacks(entry(module_hook, -16), entry(module_hook)).empty());
  EXPECT_TRUE(unhook_module_callbacks(entry(module_hook, 1), entry(module_hook, 16)).empty());
  EXPECT_EQ(unhook_module_callbacks(entry(module_hook), entry(module_hook, 1)),
            qvector<hook_type_t>({HT_GRAPH}));
}
