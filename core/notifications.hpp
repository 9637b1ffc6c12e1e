// The two host notification handlers the plug-in hooks while attached: the user interface's
// (items of the Structures window's popup) and the database's (structure edits that make the
// structure references index out of date).
#pragma once
#include "core/sdk.hpp"

// Becomes true once the Structures window's popup items were added for good; never cleared.
extern bool structures_popup_done;

int idaapi ui_notification_callback(void *user_data, int notification_code, va_list va);
int idaapi idb_notification_callback(void *user_data, int notification_code, va_list va);

// "Add VT": the virtual-table structure of the structure under the Structures window's cursor.
bool idaapi add_vt_popup_handler(void *ud);
// "Extract object" and "Which struct matches here?" on the selection, "Unpack object" at the
// cursor of the Structures window.
bool idaapi extract_object_popup_handler(void *ud);
bool idaapi unpack_object_popup_handler(void *ud);
bool idaapi which_struct_matches_popup_handler(void *ud);
// "Add to classes": the structure under the Structures window's cursor becomes a class.
bool idaapi add_to_classes_popup_handler(void *ud);
