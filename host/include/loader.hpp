// Plug-in descriptor, notification points, and the host side of databases (open, save, close).
#pragma once
#include "pro.hpp"

// Plug-in descriptor exported by a plug-in module as `PLUGIN`.
constexpr int IDP_INTERFACE_VERSION = 76;
constexpr int PLUGIN_MOD = 0x0001, PLUGIN_DRAW = 0x0002, PLUGIN_SEG = 0x0004, PLUGIN_UNL = 0x0008,
              PLUGIN_HIDE = 0x0010, PLUGIN_DBG = 0x0020, PLUGIN_PROC = 0x0040, PLUGIN_FIX = 0x0080;
constexpr int PLUGIN_SKIP = 0, PLUGIN_OK = 1, PLUGIN_KEEP = 2;

struct plugin_t {
  int version;
  int flags;
  int(idaapi *init)(void);
  void(idaapi *term)(void);
  void(idaapi *run)(int arg);
  const char *comment;
  const char *help;
  const char *wanted_name;
  const char *wanted_hotkey;
};

// Notification points.
enum hook_type_t {
  HT_IDP = 0,
  HT_UI = 1,
  HT_DBG = 2,
  HT_IDB = 3,
  HT_DEV = 4,
  HT_VIEW = 5,
  HT_OUTPUT = 6,
  HT_GRAPH = 7
};
typedef int idaapi hook_cb_t(void *user_data, int notification_code, va_list va);
bool hook_to_notification_point(hook_type_t hook_type, hook_cb_t *cb, void *user_data);
int unhook_from_notification_point(hook_type_t hook_type, hook_cb_t *cb, void *user_data);
// Sends a notification to every hooked callback of that point in hook order; the first
// non-zero answer is returned and ends the round.
int invoke_callbacks(hook_type_t hook_type, int notification_code, va_list va);
int notify_hooks(hook_type_t hook_type, int notification_code, ...);
// Host side, for unloading a module: removes every hook whose callback lies in [lo, hi)
// (the module's mapped code) on any point and returns the point of each hook removed, in
// point and hook order. A hook left behind would otherwise call into unmapped memory.
qvector<hook_type_t> unhook_module_callbacks(const void *lo, const void *hi);

// Database notifications (HT_IDB); the first argument is the structure (struc_t *),
// the second the member (member_t *) where there is one.
namespace idb_event {
enum event_code_t {
  struc_created = 11,
  struc_deleted = 12,
  struc_renamed = 13,
  struc_expanded = 14,
  struc_cmt_changed = 15,
  struc_member_created = 17,
  struc_member_deleted = 18,
  struc_member_renamed = 19,
  struc_member_changed = 20,
};
}

// Host side of databases: used by qhost and the tests, never by the plug-in.
// All return false with a message in *error when the file is bad; the open database is then
// left exactly as it was.
bool open_database(const char *path, qstring *error);  // .qdb or an ELF32 executable
bool save_database(const char *path, qstring *error);  // atomic: temporary file, rename
void close_database();
bool database_is_open();
const char *database_path();
// A fresh empty database (32-bit x86), replacing the open one.
void new_database();
