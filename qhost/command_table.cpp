// The shell's commands as data: a new command is one row here (and its code).
#include "session.hpp"

namespace qhost {

// A friend of the session, so the rows can name its handlers.
struct command_rows {
  using s = session;
  // A row holds the name, the least and the most count of arguments, the usage and the handler.
  // The counts leave out the command's own name: "open PATH" is 1, 1 and its handler reads the
  // path from args[0]. any_count leaves the upper end open. A handler whose forms differ in length
  // gets only the outer range from here, as with graph-click and its 1 to 4, and must check the
  // rest itself. The array is constexpr so that the checks below can run over it while compiling.
  static constexpr command_t table[] = {
      // The database and the plug-in that follows it.
      {"open", 1, 1, "open PATH", &s::cmd_open},
      {"save", 0, 1, "save [PATH]", &s::cmd_save},
      {"close", 0, 0, "close", &s::cmd_close},
      {"reopen", 0, 0, "reopen", &s::cmd_reopen},
      {"plugin", 1, 1, "plugin on|off|NAME  (for the next database opened)", &s::cmd_plugin},
      {"run", 0, 1, "run [ARG]  (the plug-in's run routine)", &s::cmd_run},
      {"plugin-call", 1, 1, "plugin-call init|term  (once more)", &s::cmd_plugin_call},
      // Edits in the Structures window and in a frame.
      {"member-add", 4, 4, "member-add STRUCT OFFSET NAME SIZE", &s::cmd_member_add},
      {"member-rename", 3, 3, "member-rename STRUCT OFFSET NAME", &s::cmd_member_rename},
      {"member-offset", 4, 4, "member-offset STRUCT OFFSET TARGET BASE-STRUCT",
       &s::cmd_member_offset},
      {"frame-member-add", 4, 4, "frame-member-add FUNC OFFSET NAME SIZE",
       &s::cmd_frame_member_add},
      {"declare", 1, 1,
       "declare \"C DECLARATIONS\"  (local types; a struct or union also becomes a structure)",
       &s::cmd_declare},
      // The decompiler.
      {"decompiler", 1, 1, "decompiler on|off  (for the next plug-in load)", &s::cmd_decompiler},
      {"decompile", 1, 2, "decompile FUNC [new|lifted]", &s::cmd_decompile},
      {"decompile-all", 0, 0, "decompile-all", &s::cmd_decompile_all},
      {"pseudocode", 0, 1, "pseudocode [plain|tags]", &s::cmd_pseudocode},
      // The scripted user.
      {"answer", 1, any_count, "answer yes|no|cancel|\"TEXT\"|pick N|form V...|addr ADDR|break",
       &s::cmd_answer},
      {"broadcast-answer", 2, 2,
       "broadcast-answer CODE yes|no  (the host's answer to the broadcast of 64-bit CODE)",
       &s::cmd_broadcast_answer},
      // Windows and viewers.
      {"show", 0, 2, "show [\"CAPTION\"] [plain|tags]", &s::cmd_show},
      {"focus", 1, 1, "focus \"CAPTION\"", &s::cmd_focus},
      {"close-window", 1, 1, "close-window \"CAPTION\"", &s::cmd_close_window},
      {"windows", 0, 0, "windows", &s::cmd_windows},
      {"cursor", 1, 2, "cursor \"TEXT\" [N] | cursor LINE COL", &s::cmd_cursor},
      {"mouse", 1, 2, "mouse \"TEXT\" [N] | mouse LINE COL", &s::cmd_mouse},
      {"viewer-cursor", 1, 2, "viewer-cursor LINE [COL]", &s::cmd_viewer_cursor},
      {"viewer-select", 2, 2, "viewer-select FROM TO", &s::cmd_viewer_select},
      {"viewer-scroll", 1, 1, "viewer-scroll VALUE  (drags the scroll bar)", &s::cmd_viewer_scroll},
      {"key", 1, 4,
       "key K [shift] [alt] [ctrl]  (a pseudocode view itself takes Y: set the type of a "
       "variable or the prototype, N: rename a variable)",
       &s::cmd_key},
      {"dblclick", 0, 3, "dblclick [shift] [alt] [ctrl]", &s::cmd_dblclick},
      {"popup", 0, 1, "popup [\"LABEL\"]", &s::cmd_popup},
      {"hint", 0, 1, "hint [LINE]", &s::cmd_hint},
      {"structs-cursor", 2, 2, "structs-cursor NAME OFFSET", &s::cmd_structs_cursor},
      {"structs-select", 3, 3, "structs-select NAME FROM TO", &s::cmd_structs_select},
      // The graph viewer.
      {"graph", 0, 0, "graph", &s::cmd_graph},
      {"graph-click", 1, 4, "graph-click node N | edge S D | text N X Y | point S D I | background",
       &s::cmd_graph_click},
      {"graph-dblclick", 1, 4, "graph-dblclick node N | point S D I | background",
       &s::cmd_graph_dblclick},
      {"graph-hint", 2, 3, "graph-hint node N | edge S D", &s::cmd_graph_hint},
      {"graph-export", 1, 1, "graph-export FILE.gdl|.svg|.png", &s::cmd_graph_export},
      {"graph-file", 1, 1, "graph-file FILE.gdl|.svg  (the boxes and arrows the file holds)",
       &s::cmd_graph_file},
      {"graph-group", 2, any_count, "graph-group create N... | delete G | collapse G | expand G",
       &s::cmd_graph_group},
      // The host's registries.
      {"menu", 1, 1, "menu \"PATH\"", &s::cmd_menu},
      {"menus", 0, 0, "menus", &s::cmd_menus},
      {"idc", 1, any_count, "idc NAME [ARG...]", &s::cmd_idc},
      {"goto", 1, 1, "goto ADDR", &s::cmd_goto},
      {"addons", 0, 0, "addons", &s::cmd_addons},
      // Looking into the database.
      {"struct", 1, 1, "struct NAME", &s::cmd_struct},
      {"structs", 0, 0, "structs", &s::cmd_structs},
      {"type", 1, 1, "type NAME", &s::cmd_type},
      {"types", 0, 0, "types", &s::cmd_types},
      {"func", 1, 1, "func NAME|ADDR", &s::cmd_func},
      {"funcs", 0, 0, "funcs", &s::cmd_funcs},
      {"names", 0, 0, "names", &s::cmd_names},
      {"comment", 1, 1, "comment ADDR", &s::cmd_comment},
      {"xrefs", 1, 1, "xrefs ADDR", &s::cmd_xrefs},
      {"netnode", 1, 1, "netnode \"NAME\"", &s::cmd_netnode},
      // The session itself.
      {"expect-error", 1, 1,
       "expect-error \"TEXT\"  (the next command must fail with a message containing TEXT)",
       &s::cmd_expect_error},
      {"help", 0, 1, "help [COMMAND]", &s::cmd_help},
  };
};

namespace {

// A view of the array, not a copy. The array is a static member, so the view stays valid for the
// whole run, and the checks below see the same rows that the session hands out.
constexpr std::span<const command_t> command_table = command_rows::table;

// A row whose counts cannot be met, a name given twice or a usage of another name is a
// mistake of this table.
constexpr bool counts_are_sound() {
  // Equal counts are allowed and mean a fixed number: 1, 1 passes because 1 > 1 is false, while a
  // row with 2, 1 would stop the build.
  for (const command_t &c : command_table)
    if (c.min_args > c.max_args) return false;
  return true;
}
static_assert(counts_are_sound(), "a command's least count of arguments exceeds its most");

// Compares the characters, since == on two const char pointers would compare addresses. The loop
// cannot run past either string: it stops at the end of a, and if b ends first its terminator
// differs from the character of a.
constexpr bool same_name(const char *a, const char *b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  // Both characters are equal here only when both strings have ended. For "graph" and
  // "graph-click" the loop stops after five characters with a terminator against '-', so the names
  // differ.
  return *a == *b;
}
constexpr bool names_are_unique() {
  // Starting j at i + 1 compares each pair of rows once and never a row with itself, which would
  // always match.
  for (size_t i = 0; i < command_table.size(); ++i)
    for (size_t j = i + 1; j < command_table.size(); ++j)
      if (same_name(command_table[i].name, command_table[j].name)) return false;
  return true;
}
// The search over all pairs costs nothing at run time, as it is done entirely by the compiler.
static_assert(names_are_unique(), "two commands have the same name");

// The usage shows the command as it is typed: its name first.
constexpr bool usages_name_their_commands() {
  for (const command_t &c : command_table) {
    // Both pointers advance together while the usage repeats the name, so afterwards u stands just
    // behind the name in the usage.
    const char *n = c.name, *u = c.usage;
    while (*n != '\0' && *n == *u) ++n, ++u;
    // The name must be used up, and the usage must end there or go on with a space. "open" with
    // "open PATH" stops at the space and passes, and "close" with "close" stops at both ends. A
    // row "struct" with the usage "structs" would stop at the last 's' and fail, which a plain
    // prefix test would miss.
    if (*n != '\0' || (*u != '\0' && *u != ' ')) return false;
  }
  return true;
}
static_assert(usages_name_their_commands(), "a usage does not start with its command's name");

}  // namespace

// Returned by value, as a span is only a pointer and a length. The rows are const, so callers can
// read them but not change them.
std::span<const command_t> session::commands() { return command_table; }

}  // namespace qhost
