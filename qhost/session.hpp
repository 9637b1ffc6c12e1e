// A qhost session: plays script lines (from a file or the terminal) against the host, with
// the plug-in loaded while a database is open.
#pragma once
#include <cstdio>
#include <map>
#include <optional>
#include <span>

#include "plugin_module.hpp"
#include "script_line.hpp"
#include "ui/viewer_render.hpp"

struct TCustomControl;
struct TForm;

namespace qhost {

struct session_options {
  qstring plugin_path;  // the module loaded when a database opens ("" none)
  bool deterministic = false;
};

class session;

// One command of the shell: its name, how many arguments it takes (any_count: no upper
// bound), its usage (shown by help and in every message about its arguments) and the code
// that runs it. The session checks the counts before the code runs.
constexpr size_t any_count = size_t(-1);
struct command_t {
  const char *name;
  size_t min_args;
  size_t max_args;
  const char *usage;
  void (session::*handler)(const script_line_t &);
};

class session {
 public:
  explicit session(const session_options &options);
  ~session();
  // Plays a script file; the process status (0 done, 1 script error).
  int run_file(const char *path);
  // Reads commands from the terminal (with line editing) or from piped standard input until
  // its end; errors are reported and the session goes on.
  int run_interactive();
  // The commands, in the order help lists them.
  static std::span<const command_t> commands();

 private:
  friend struct command_rows;
  // Plays one line of text; throws script_error when it ends in a session error.
  void play_line(const qstring &text, bool echo);
  void execute(const script_line_t &line);
  void check_expectation_met();
  static int broadcast_hook(void *ud, int code, va_list va);

  // Database and plug-in.
  void cmd_open(const script_line_t &l);
  void cmd_save(const script_line_t &l);
  void cmd_close(const script_line_t &l);
  void cmd_reopen(const script_line_t &l);
  void cmd_plugin(const script_line_t &l);
  void cmd_run(const script_line_t &l);
  void cmd_plugin_call(const script_line_t &l);
  // Structure edits.
  void cmd_member_add(const script_line_t &l);
  void cmd_member_rename(const script_line_t &l);
  void cmd_member_offset(const script_line_t &l);
  void cmd_frame_member_add(const script_line_t &l);
  void open_path(const qstring &path);
  void close_current();
  void close_current_windows_and_plugin();
  // The decompiler.
  void cmd_decompiler(const script_line_t &l);
  void cmd_decompile(const script_line_t &l);
  void cmd_decompile_all(const script_line_t &l);
  void cmd_pseudocode(const script_line_t &l);
  bool decline_decompiler_attach(uint32 lo, uint32 hi) const;
  // The scripted user and the session itself.
  void cmd_answer(const script_line_t &l);
  void cmd_broadcast_answer(const script_line_t &l);
  void cmd_expect_error(const script_line_t &l);
  void cmd_help(const script_line_t &l);
  // Windows and viewers.
  void cmd_show(const script_line_t &l);
  void cmd_focus(const script_line_t &l);
  void cmd_close_window(const script_line_t &l);
  void cmd_windows(const script_line_t &l);
  void cmd_cursor(const script_line_t &l);
  void cmd_mouse(const script_line_t &l);
  void cmd_viewer_cursor(const script_line_t &l);
  void cmd_viewer_select(const script_line_t &l);
  void cmd_viewer_scroll(const script_line_t &l);
  void cmd_key(const script_line_t &l);
  void cmd_dblclick(const script_line_t &l);
  void cmd_popup(const script_line_t &l);
  void cmd_hint(const script_line_t &l);
  void cmd_structs_cursor(const script_line_t &l);
  void cmd_structs_select(const script_line_t &l);
  void position_command(const script_line_t &l, bool mouse);
  // Graph viewer.
  void cmd_graph(const script_line_t &l);
  void cmd_graph_click(const script_line_t &l);
  void cmd_graph_dblclick(const script_line_t &l);
  void cmd_graph_hint(const script_line_t &l);
  void cmd_graph_export(const script_line_t &l);
  void cmd_graph_file(const script_line_t &l);
  void cmd_graph_group(const script_line_t &l);
  // Host registries.
  void cmd_menu(const script_line_t &l);
  void cmd_menus(const script_line_t &l);
  void cmd_idc(const script_line_t &l);
  void cmd_goto(const script_line_t &l);
  void cmd_addons(const script_line_t &l);
  // Inspection of the database.
  void cmd_struct(const script_line_t &l);
  void cmd_structs(const script_line_t &l);
  void cmd_declare(const script_line_t &l);
  void cmd_type(const script_line_t &l);
  void cmd_types(const script_line_t &l);
  void cmd_func(const script_line_t &l);
  void cmd_funcs(const script_line_t &l);
  void cmd_names(const script_line_t &l);
  void cmd_comment(const script_line_t &l);
  void cmd_xrefs(const script_line_t &l);
  void cmd_netnode(const script_line_t &l);

  TCustomControl *focused_viewer();
  TForm *form_arg(const script_line_t &l, size_t i);
  void require_database();
  // How a view shows when the user asks for its text: in terminal colours for a person at a
  // terminal, plain text otherwise.
  ui::line_style text_style() const;

  session_options options_;
  plugin_module plugin_;
  bool plugin_enabled_ = true;
  qstring plugin_path_;
  // The host's answers to broadcasts by their 64-bit code; unlisted ones get 0.
  std::map<uint64, int> broadcast_answers_;
  bool decompiler_on_ = true;
  bool terminal_colours_ = false;
  // Set by expect-error: the next command must fail with a message containing this.
  std::optional<qstring> expected_error_;
};

}  // namespace qhost
