// The main menu: the host's own items (positions to add before or after, a few that work)
// and the items plug-ins add.
#pragma once
#include "kernwin.hpp"

namespace ui {

struct menu_item_t {
  qstring path;  // "View/Open subviews/Classes"
  qstring hotkey;
  menu_item_callback_t *callback = nullptr;  // nullptr: the host's own item
  void *ud = nullptr;
  bool (*host_action)() = nullptr;  // what a host item does, nullptr: nothing here
};

const qvector<menu_item_t> &menu_items();
// Runs the item at `path`; false with *error when there is none or it does nothing here.
bool run_menu_item(const char *path, bool *result, qstring *error);
// Drops the plug-in items whose code lies in [lo, hi) (a module being unloaded); returns
// their paths.
qvector<qstring> drop_menu_items_in(const void *lo, const void *hi);

}  // namespace ui
