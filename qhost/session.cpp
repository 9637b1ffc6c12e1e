#include "session.hpp"

#include <unistd.h>

#include <cstring>

#include "auto.hpp"
#include "kernwin.hpp"
#include "ui/output_window.hpp"
#include "ui/scripted_user.hpp"
#include "ui/stable_heap.hpp"
#include "ui/transcript.hpp"
#include "ui/ui_state.hpp"

namespace qhost {
namespace {

// The broadcast whose answer the session sets (broadcast-answer yes|no).
constexpr uint32 settable_broadcast_lo = 0x23967034;
constexpr uint32 settable_broadcast_hi = 0xAAEE67C0;

qstring location;  // "FILE:LINE" of the command being played, for fatal errors

void on_fatal(const char *) {
  if (!location.empty()) ui::write_entry('!', location + ": the session ends on a fatal error");
  ui::flush_transcript();
}

qstring shown_path(const char *path) {
  char cwd[4096];
  if (getcwd(cwd, sizeof(cwd)) != nullptr) {
    size_t n = strlen(cwd);
    if (strncmp(path, cwd, n) == 0 && path[n] == '/') return path + n + 1;
  }
  return path;
}

}  // namespace

session::session(const session_options &options) : options_(options) {
  plugin_path_ = options.plugin_path;
  plugin_enabled_ = !plugin_path_.empty();
  ui::install_output_window();
  ui::set_fatal_handler(on_fatal);
  set_deterministic_ticks(options.deterministic);
  ui::set_stable_addresses(options.deterministic);
  hook_to_notification_point(HT_UI, broadcast_hook, this);
  register_commands();
}

session::~session() {
  close_current();
  unhook_from_notification_point(HT_UI, broadcast_hook, this);
}

int session::broadcast_hook(void *ud, int code, va_list va) {
  if (code != ui_broadcast) return 0;
  uint32 lo = va_arg(va, uint32);
  uint32 hi = va_arg(va, uint32);
  auto *self = static_cast<session *>(ud);
  if (self->decline_decompiler_attach(lo, hi)) return 1;
  if (lo != settable_broadcast_lo || hi != settable_broadcast_hi) return 0;
  return self->broadcast_answer_;
}

void session::execute(const script_line_t &line) {
  auto it = commands_.find(line.command);
  if (it == commands_.end())
    throw script_error("unknown command '" + line.command + "' (help lists them)");
  ui::clear_pending_session_error();
  try {
    (this->*it->second.handler)(line);
  } catch (...) {
    autoWait();
    throw;
  }
  // The host is idle between the user's commands: IDA works off its analysis queue then, so
  // what a command queued (reanalysed calls, their cross-references) shows in the next one.
  autoWait();
  ui::collect_closed_windows();
  if (!ui::pending_session_error().empty()) {
    qstring e = ui::pending_session_error();
    ui::clear_pending_session_error();
    throw script_error(e);
  }
}

int session::run_file(const char *path) {
  FILE *f = fopen(path, "r");
  if (f == nullptr) {
    fprintf(stderr, "qhost: cannot open %s: %s\n", path, strerror(errno));
    return 1;
  }
  qstring name = shown_path(path);
  int status = 0;
  char buf[8192];
  for (int lineno = 1; fgets(buf, sizeof(buf), f) != nullptr; ++lineno) {
    location = name + ":" + std::to_string(lineno);
    try {
      if (strchr(buf, '\n') == nullptr && !feof(f)) throw script_error("line too long");
      script_line_t line = parse_script_line(buf);
      if (line.command.empty()) continue;
      ui::write_entry('>', line.source);
      execute(line);
    } catch (const script_error &e) {
      ui::write_entry('!', location + ": " + e.what());
      ui::flush_transcript();
      fprintf(stderr, "qhost: %s: %s\n", location.c_str(), e.what());
      status = 1;
      break;
    }
    ui::flush_transcript();
  }
  fclose(f);
  location.clear();
  if (status == 0 && ui::queued_answer_count() != 0)
    ui::write_entry('#',
                    std::to_string(ui::queued_answer_count()) + " queued answers were not used");
  close_current();
  ui::end_output_line();
  ui::flush_transcript();
  return status;
}

int session::run_interactive() {
  ui::set_interactive(true);
  bool tty = isatty(STDIN_FILENO);
  char buf[8192];
  for (int lineno = 1;; ++lineno) {
    if (tty) {
      fputs("qhost> ", stderr);
      fflush(stderr);
    }
    if (fgets(buf, sizeof(buf), stdin) == nullptr) break;
    location = "<stdin>:" + std::to_string(lineno);
    try {
      script_line_t line = parse_script_line(buf);
      if (line.command.empty()) continue;
      if (!tty) ui::write_entry('>', line.source);
      execute(line);
    } catch (const script_error &e) {
      ui::write_entry('!', location + ": " + e.what());
    }
    ui::end_output_line();
    ui::flush_transcript();
  }
  close_current();
  ui::flush_transcript();
  return 0;
}

void session::cmd_answer(const script_line_t &l) {
  qstring error;
  std::optional<ui::answer_t> a = ui::parse_answer(rest_of_line(l).c_str(), false, &error);
  if (!a) throw script_error(error);
  ui::queue_answer(*a);
}

void session::cmd_broadcast_answer(const script_line_t &l) {
  expect_args(l, 1, 1, "broadcast-answer yes|no");
  const qstring &v = l.args[0].text;
  if (v != "yes" && v != "no") throw script_error("broadcast-answer takes yes or no");
  broadcast_answer_ = v == "yes" ? 1 : 0;
}

void session::cmd_help(const script_line_t &l) {
  for (const auto &[name, c] : commands_) ui::write_entry('=', c.usage);
}

void session::register_commands() {
  commands_ = {
      {"open", {&session::cmd_open, "open PATH"}},
      {"save", {&session::cmd_save, "save [PATH]"}},
      {"close", {&session::cmd_close, "close"}},
      {"reopen", {&session::cmd_reopen, "reopen"}},
      {"plugin", {&session::cmd_plugin, "plugin on|off|NAME  (for the next database opened)"}},
      {"run", {&session::cmd_run, "run [ARG]  (the plug-in's run routine)"}},
      {"plugin-call", {&session::cmd_plugin_call, "plugin-call init|term  (once more)"}},
      {"plugin-state", {&session::cmd_plugin_state, "plugin-state"}},
      {"member-add", {&session::cmd_member_add, "member-add STRUCT OFFSET NAME SIZE"}},
      {"member-rename", {&session::cmd_member_rename, "member-rename STRUCT OFFSET NAME"}},
      {"frame-member-add",
       {&session::cmd_frame_member_add, "frame-member-add FUNC OFFSET NAME SIZE"}},
      {"decompiler", {&session::cmd_decompiler, "decompiler on|off  (for the next plug-in load)"}},
      {"decompile", {&session::cmd_decompile, "decompile FUNC [new]"}},
      {"pseudocode", {&session::cmd_pseudocode, "pseudocode [plain]"}},
      {"answer",
       {&session::cmd_answer, "answer yes|no|cancel|\"TEXT\"|pick N|form V...|addr ADDR|break"}},
      {"broadcast-answer", {&session::cmd_broadcast_answer, "broadcast-answer yes|no"}},
      {"show", {&session::cmd_show, "show [\"CAPTION\"] [plain]"}},
      {"focus", {&session::cmd_focus, "focus \"CAPTION\""}},
      {"close-window", {&session::cmd_close_window, "close-window \"CAPTION\""}},
      {"windows", {&session::cmd_windows, "windows"}},
      {"cursor", {&session::cmd_cursor, "cursor \"TEXT\" [N] | cursor LINE COL"}},
      {"mouse", {&session::cmd_mouse, "mouse \"TEXT\" [N] | mouse LINE COL"}},
      {"viewer-cursor", {&session::cmd_viewer_cursor, "viewer-cursor LINE [COL]"}},
      {"viewer-select", {&session::cmd_viewer_select, "viewer-select FROM TO"}},
      {"key",
       {&session::cmd_key,
        "key K [shift] [alt] [ctrl]  (a pseudocode view itself takes Y: set the type of a "
        "variable or the prototype, N: rename a variable)"}},
      {"dblclick", {&session::cmd_dblclick, "dblclick [shift]"}},
      {"popup", {&session::cmd_popup, "popup [\"LABEL\"]"}},
      {"hint", {&session::cmd_hint, "hint [LINE]"}},
      {"structs-cursor", {&session::cmd_structs_cursor, "structs-cursor NAME OFFSET"}},
      {"structs-select", {&session::cmd_structs_select, "structs-select NAME FROM TO"}},
      {"graph", {&session::cmd_graph, "graph"}},
      {"graph-click",
       {&session::cmd_graph_click,
        "graph-click node N | edge S D | text N X Y | point S D I | background"}},
      {"graph-dblclick",
       {&session::cmd_graph_dblclick, "graph-dblclick node N | point S D I | background"}},
      {"graph-hint", {&session::cmd_graph_hint, "graph-hint node N | edge S D"}},
      {"graph-export", {&session::cmd_graph_export, "graph-export FILE.gdl|.svg|.png"}},
      {"graph-group",
       {&session::cmd_graph_group, "graph-group create N... | delete G | collapse G | expand G"}},
      {"menu", {&session::cmd_menu, "menu \"PATH\""}},
      {"menus", {&session::cmd_menus, "menus"}},
      {"idc", {&session::cmd_idc, "idc NAME [ARG...]"}},
      {"goto", {&session::cmd_goto, "goto ADDR"}},
      {"addons", {&session::cmd_addons, "addons"}},
      {"struct", {&session::cmd_struct, "struct NAME"}},
      {"structs", {&session::cmd_structs, "structs"}},
      {"declare",
       {&session::cmd_declare,
        "declare \"C DECLARATIONS\"  (local types; a struct or union also becomes a structure)"}},
      {"type", {&session::cmd_type, "type NAME"}},
      {"types", {&session::cmd_types, "types"}},
      {"func", {&session::cmd_func, "func NAME|ADDR"}},
      {"funcs", {&session::cmd_funcs, "funcs"}},
      {"names", {&session::cmd_names, "names"}},
      {"comment", {&session::cmd_comment, "comment ADDR"}},
      {"xrefs", {&session::cmd_xrefs, "xrefs ADDR"}},
      {"netnode", {&session::cmd_netnode, "netnode \"NAME\""}},
      {"help", {&session::cmd_help, "help"}},
  };
}

}  // namespace qhost
