// open, save, close, reopen; the plug-in follows the database: loaded and inited when one
// opens, termed and unloaded when it closes.
#include <unistd.h>

#include <climits>

#include "funcs.hpp"
#include "kernel/database_closing.hpp"
#include "session.hpp"
#include "struct.hpp"
#include "ui/transcript.hpp"
#include "ui/ui_state.hpp"

namespace qhost {
namespace {

// A plug-in named without a directory is looked up next to qhost (lib NAME .so).
qstring module_path(const qstring &name, const qstring &default_path) {
  if (name.find('/') != qstring::npos) return name;
  size_t slash = default_path.rfind('/');
  qstring dir = slash == qstring::npos ? qstring() : default_path.substr(0, slash + 1);
  return dir + "lib" + name + ".so";
}

}  // namespace

void session::require_database() {
  if (!database_is_open()) throw script_error("no database is open");
}

namespace {
session *opening = nullptr;
}  // namespace

// The loader builds the new database aside and announces the closing of the current one only
// once the new one is complete: a file that cannot be opened leaves the open database, its
// windows and the plug-in as they were.
void session::open_path(const qstring &path) {
  void (*windows_closing)() = database_closing_handler();
  opening = this;
  set_database_closing_handler([] { opening->close_current_windows_and_plugin(); });
  qstring error;
  bool opened = open_database(path.c_str(), &error);
  set_database_closing_handler(windows_closing);
  opening = nullptr;
  // The loader's message names the file already.
  if (!opened) throw script_error(error);
  ui::write_entry('#', qformat("database %s opened: %u functions, %u structures", path.c_str(),
                               unsigned(get_func_qty()), unsigned(get_struc_qty())));
  if (plugin_enabled_) plugin_.load(plugin_path_);
}

void session::close_current() {
  if (!database_is_open() && !plugin_.loaded()) return;
  bool was_open = database_is_open();
  close_current_windows_and_plugin();
  if (was_open) close_database();
}

// As a host closes a database: its windows first (their owners hear they are gone), then
// the plug-in, while the database is still the current one.
void session::close_current_windows_and_plugin() {
  if (!database_is_open() && !plugin_.loaded()) return;
  ui::close_all_windows();
  ui::collect_closed_windows();
  plugin_.unload();
  if (database_is_open()) ui::write_entry('#', "database closed");
}

void session::cmd_open(const script_line_t &l) { open_path(l.args[0].text); }

void session::cmd_save(const script_line_t &l) {
  require_database();
  qstring path = l.args.empty() ? qstring(database_path()) : l.args[0].text;
  if (path.empty()) throw script_error("the database has no file yet: save PATH");
  qstring error;
  if (!save_database(path.c_str(), &error)) throw script_error(error);
  ui::write_entry('#', "database saved to " + path);
}

void session::cmd_close(const script_line_t &l) {
  require_database();
  close_current();
}

void session::cmd_reopen(const script_line_t &l) {
  require_database();
  qstring path = database_path();
  if (path.empty()) throw script_error("the database has no file to reopen");
  open_path(path);
}

void session::cmd_plugin(const script_line_t &l) {
  const qstring &v = l.args[0].text;
  if (v == "off") {
    plugin_enabled_ = false;
  } else if (v == "on") {
    plugin_enabled_ = true;
    plugin_path_ = options_.plugin_path;
  } else {
    plugin_enabled_ = true;
    plugin_path_ = module_path(v, options_.plugin_path);
  }
  if (plugin_enabled_ && plugin_path_.empty()) throw script_error("qhost has no plug-in path");
}

void session::cmd_run(const script_line_t &l) {
  int arg = l.args.empty() ? 0 : int_arg(l.args[0], "the argument");
  if (!plugin_.run(arg)) throw script_error("no plug-in is loaded");
  ui::write_entry('#', qformat("plug-in run(%d) returned", arg));
}

}  // namespace qhost
