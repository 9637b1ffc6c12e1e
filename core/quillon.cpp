// The plug-in's descriptor and its lifecycle: what init registers with the host, in which
// order, and what term takes back.

#include "analysis/references_index.hpp"
#include "analysis/structures_graph.hpp"
#include "classes/alt_calls.hpp"
#include "classes/class_store.hpp"
#include "classes/classes_view.hpp"
#include "classes/delphi_class.hpp"
#include "classes/rtti_classes.hpp"
#include "core/dispatch.hpp"
#include "core/helpers.hpp"
#include "core/host_guard.hpp"
#include "core/notifications.hpp"
#include "core/struct_lookup.hpp"

namespace {

constexpr const char plugin_comment[] = "Orrin's useful functions plugin for Hex-Rays decompiler";
constexpr const char plugin_wanted_name[] = "Orrin's quillon collection";

bool plugin_initialized = false;

// "Show structures graph": the graph references rebuilt, then the window opened or closed.
bool idaapi structures_graph_menu_item(void *) {
  return guarded(false, [] {
    refresh_graphreferences();
    show_structures_graph(0);
    return true;
  });
}

// "Classes from RTTI": every class the run-time type information describes.
bool idaapi rtti_classes_menu_item(void *) {
  return guarded(false, [] { return classes_from_rtti(); });
}

// "Create Delphi class": the class whose VMT header is at the current address.
bool idaapi delphi_class_menu_item(void *) {
  return guarded(false, [] { return create_delphi_class(get_screen_ea()); });
}

// Main-menu items: where each goes and the path term deletes it by; term deletes them as
// graph, Classes, Delphi.
struct menu_entry_t {
  const char *parent_path;
  const char *label;
  int position;  // SETMENU_INS before the parent item, SETMENU_APP after it
  menu_item_callback_t *handler;
};
bool idaapi classes_menu_item(void *ud) {
  return guarded(false, [ud] { return open_classes_view(ud); });
}

constexpr menu_entry_t menu_entries[] = {
    {"Edit/Structs/Create struct from data...", "Create Delphi class", SETMENU_INS,
     delphi_class_menu_item},
    {"View/Graphs/Flow Chart", "Show structures graph", SETMENU_INS, structures_graph_menu_item},
    {"View/Open subviews/Problems", "Classes", SETMENU_APP, classes_menu_item},
    {"Edit/Structs/Create Delphi class", "Classes from RTTI", SETMENU_APP, rtti_classes_menu_item},
};
constexpr const char *menu_paths_deleted_at_term[] = {
    "View/Graphs/Show structures graph",
    "View/Open subviews/Classes",
    "Edit/Structs/Create Delphi class",
    "Edit/Structs/Classes from RTTI",
};

// IDC functions, each with one long argument, registered and unregistered in this order.
struct idc_entry_t {
  const char *name;
  idc_func_t *body;
};
constexpr idc_entry_t idc_entries[] = {
    {"reset_alt_calls", reset_alt_calls_idc},
    {"structs_of_size", structs_of_size_idc},
};
constexpr char idc_long_argument[] = {VT_LONG, 0};

void add_menu_items() {
  for (const menu_entry_t &m : menu_entries)
    add_menu_item(m.parent_path, m.label, "", m.position, m.handler, nullptr);
}

void delete_menu_items() {
  for (const char *path : menu_paths_deleted_at_term) del_menu_item(path);
}

void register_idc_functions() {
  for (const idc_entry_t &f : idc_entries) set_idc_func_ex(f.name, f.body, idc_long_argument, 0);
}

void unregister_idc_functions() {
  for (const idc_entry_t &f : idc_entries) set_idc_func_ex(f.name, nullptr, nullptr, 0);
}

// The host lists the record in its about box; it keeps its own copy, so a record on the
// stack is enough.
void register_addon_record() {
  addon_info_t addon{};  // every field empty first
  // The record's size as a 32-bit host counts it: nine 4-byte fields.
  addon.cb = ADDON_INFO_SIZE32;
  addon.id = "orrin.vasko.tools";
  addon.name = "Collection of useful tools";
  addon.producer = "Orrin Vasko";
  addon.version = "0.1";
  addon.url = "nope";
  addon.freeform = nullptr;
  addon.custom_data = nullptr;
  addon.custom_size = 0;
  register_addon(&addon);
}

void attach() {
  install_hexrays_callback(decompiler_event_callback, nullptr);
  print("Hex-rays version %s has been detected, %s ready to use\n", get_hexrays_version(),
        plugin_wanted_name);
  hook_to_notification_point(HT_UI, ui_notification_callback, nullptr);
  hook_to_notification_point(HT_IDB, idb_notification_callback, nullptr);
  plugin_initialized = true;
  add_menu_items();
  register_idc_functions();
  open_classes_node();
  register_addon_record();
}

void detach() {
  delete_menu_items();
  remove_hexrays_callback(decompiler_event_callback, nullptr);
  unhook_from_notification_point(HT_UI, ui_notification_callback, nullptr);
  unhook_from_notification_point(HT_IDB, idb_notification_callback, nullptr);
  unregister_idc_functions();
  reset_classes();
  plugin_initialized = false;
}

int idaapi init() {
  if (plugin_initialized) return PLUGIN_KEEP;
  // Without the decompiler nothing here has a use: stay silent and let the host unload us.
  if (!guarded(false, [] { return init_hexrays_plugin(0); })) return PLUGIN_SKIP;
  // Once attached the module stays loaded and counts as attached even when a registration
  // step threw: what was registered before it must be taken back by term, and term removes
  // absent entries harmlessly.
  if (!guarded(false, [] {
        attach();
        return true;
      }))
    plugin_initialized = true;
  return PLUGIN_KEEP;
}

void idaapi term() {
  if (plugin_initialized) guarded(detach);
}

// The plug-in has no command of its own: everything is reached through keys, popups and
// menu items.
void idaapi run(int) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) plugin_t PLUGIN;
plugin_t PLUGIN = {
    IDP_INTERFACE_VERSION, PLUGIN_HIDE, init, term, run, plugin_comment, "", plugin_wanted_name, "",
};
