// Closing a database closes what shows it. The kernel knows no user interface: the UI
// registers how its windows close, and the host's close, new and open of a database call
// it while the database going away is still the current one, so that the windows' owners
// (pseudocode views, the plug-in's handlers) see the database they showed.
#pragma once
#include <memory>

struct database;

// nullptr: nothing to close.
void set_database_closing_handler(void (*handler)());
void (*database_closing_handler())();
// Closes what shows the current database; the database itself stays.
void announce_database_closing();
// For a loader that built a database aside and installed it: makes `previous` current once
// more to announce its closing, then reinstalls the new one. `previous` is freed.
void retire_database(std::unique_ptr<database> previous);
