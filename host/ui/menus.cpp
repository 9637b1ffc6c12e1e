/*
 * Holds the main menu as one flat, ordered list of full paths, started with the host's items.
 * Plug-in items are inserted next to an existing item and carry a callback; host items have none,
 * and that difference decides what can be run, deleted or dropped. run_menu_item takes the first
 * item with the given path.
 */
#include "ui/menus.hpp"

#include <algorithm>
#include <cstring>

namespace ui {
namespace {

bool open_structures() { return open_structs_window() != nullptr; }

qvector<menu_item_t> host_menu() {
  auto item = [](const char *path, bool (*action)() = nullptr) {
    menu_item_t m;
    m.path = path;
    m.host_action = action;
    return m;
  };
  return {
      item("File/Produce file/Create GDL file..."),
      item("Edit/Structs/Create struct from data..."),
      item("Edit/Structs/Copy field info to pointers"),
      item("View/Open subviews/Disassembly"),
      item("View/Open subviews/Names"),
      item("View/Open subviews/Functions"),
      item("View/Open subviews/Structures", open_structures),
      item("View/Open subviews/Problems"),
      item("View/Graphs/Flow Chart"),
      item("View/Graphs/Function calls"),
  };
}

qvector<menu_item_t> &items() {
  static qvector<menu_item_t> m = host_menu();
  return m;
}

// Keeps the slash: "View/Graphs/Flow Chart" gives "View/Graphs/", and a path without one gives "".
qstring parent_of(const qstring &path) {
  size_t slash = path.rfind('/');
  return slash == qstring::npos ? qstring() : path.substr(0, slash + 1);
}

bool code_in(const void *fn, const void *lo, const void *hi) {
  auto p = reinterpret_cast<uintptr_t>(fn);
  return p >= reinterpret_cast<uintptr_t>(lo) && p < reinterpret_cast<uintptr_t>(hi);
}

}  // namespace

const qvector<menu_item_t> &menu_items() { return items(); }

// The return value says whether something ran, *result what it answered.
bool run_menu_item(const char *path, bool *result, qstring *error) {
  for (const menu_item_t &m : items()) {
    if (m.path != path) continue;
    if (m.callback != nullptr) {
      *result = m.callback(m.ud);
      // Leaves the loop at once, since the callback may have added or removed items and so
      // invalidated the iterator.
      return true;
    }
    if (m.host_action != nullptr) {
      *result = m.host_action();
      return true;
    }
    *error = qstring("the menu item \"") + path + "\" does nothing in this host";
    return false;
  }
  *error = qstring("no menu item \"") + path + "\"";
  return false;
}

qvector<qstring> drop_menu_items_in(const void *lo, const void *hi) {
  qvector<qstring> dropped;
  qvector<menu_item_t> &m = items();
  for (auto it = m.begin(); it != m.end();) {
    if (it->callback != nullptr && code_in(reinterpret_cast<const void *>(it->callback), lo, hi)) {
      dropped.push_back(it->path);
      it = m.erase(it);
    } else {
      ++it;
    }
  }
  return dropped;
}

}  // namespace ui

// menupath names an existing item, not a submenu; the new one becomes its sibling. Next to
// "View/Open subviews/Names", the name "Classes" gives "View/Open subviews/Classes". A slash in
// name is rejected because it would move the item to another submenu.
bool add_menu_item(const char *menupath, const char *name, const char *hotkey, int flags,
                   menu_item_callback_t *callback, void *ud) {
  if (menupath == nullptr || name == nullptr || *name == '\0' || callback == nullptr ||
      strchr(name, '/') != nullptr)
    return false;
  qvector<ui::menu_item_t> &m = ui::items();
  auto anchor = std::find_if(m.begin(), m.end(),
                             [&](const ui::menu_item_t &i) { return i.path == menupath; });
  if (anchor == m.end()) return false;
  ui::menu_item_t item;
  item.path = ui::parent_of(anchor->path) + name;
  item.hotkey = hotkey != nullptr ? hotkey : "";
  item.callback = callback;
  item.ud = ud;
  // Any position other than SETMENU_APP inserts before the anchor.
  bool after = (flags & SETMENU_POSMASK) == SETMENU_APP;
  m.insert(after ? anchor + 1 : anchor, item);
  return true;
}

// Host items are passed over even when their path matches.
bool del_menu_item(const char *menupath) {
  if (menupath == nullptr) return false;
  qvector<ui::menu_item_t> &m = ui::items();
  for (auto it = m.begin(); it != m.end(); ++it)
    if (it->callback != nullptr && it->path == menupath) {
      m.erase(it);
      return true;
    }
  return false;
}
