// Fuzz target of session scripts: any text plays through qhost's interpreter against a small
// database like the sample's (functions with pseudocode, a class with its table); every line
// either runs or stops the script with its location and a message. Nothing crashes, leaks or
// overruns. The database is built through the kernel rather than read from a file, which
// would take most of the time of a run.
//
// Only commands that stay inside the open database run: the others (open, save, graph-export,
// plugin...) name files and would have a fuzzer write over the machine's files. No plug-in is
// loaded: it would bring the shared host library, a second host, into this process.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "decompiler/decompiler_host.hpp"
#include "funcs.hpp"
#include "fuzz/replay.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "session.hpp"
#include "typeinf.hpp"
#include "ui/scripted_user.hpp"
#include "ui/stable_heap.hpp"
#include "ui/transcript.hpp"

namespace {

bool stays_in_the_database(const qstring &command) {
  static const std::set<qstring> allowed = {"member-add",
                                            "member-rename",
                                            "frame-member-add",
                                            "decompiler",
                                            "decompile",
                                            "pseudocode",
                                            "answer",
                                            "broadcast-answer",
                                            "show",
                                            "focus",
                                            "close-window",
                                            "windows",
                                            "cursor",
                                            "mouse",
                                            "viewer-cursor",
                                            "viewer-select",
                                            "key",
                                            "dblclick",
                                            "popup",
                                            "hint",
                                            "structs-cursor",
                                            "structs-select",
                                            "graph",
                                            "graph-click",
                                            "graph-dblclick",
                                            "graph-hint",
                                            "graph-group",
                                            "menu",
                                            "menus",
                                            "idc",
                                            "goto",
                                            "addons",
                                            "struct",
                                            "structs",
                                            "declare",
                                            "type",
                                            "types",
                                            "func",
                                            "funcs",
                                            "names",
                                            "comment",
                                            "xrefs",
                                            "netnode",
                                            "help",
                                            "close",
                                            "plugin-state"};
  return allowed.count(command) != 0;
}

// The script as given, with every line that could reach a file blanked (line numbers stay).
// A line the interpreter would not read as this parser does (a NUL inside, or longer than
// its line buffer) is blanked as well.
std::string confined(const uint8_t *data, size_t size) {
  std::string out;
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    std::string line(reinterpret_cast<const char *>(data) + start, end - start);
    start = end + 1;
    bool keep = line.size() < 4096 && line.find('\0') == std::string::npos;
    if (keep) {
      try {
        qhost::script_line_t parsed = qhost::parse_script_line(line.c_str());
        keep = parsed.command.empty() || stays_in_the_database(parsed.command);
      } catch (const qhost::script_error &) {
        // The interpreter stops at this line with the same error.
      }
    }
    out += keep ? line : std::string();
    out += '\n';
  }
  return out;
}

// The declarations of the database, parsed once: each local type by ordinal, as parse_decls
// leaves them, so that every run's database gets them without parsing them again.
struct local_type {
  qstring name;
  qtype type, fields;
};

std::vector<local_type> parse_local_types() {
  new_database();
  parse_decls(idati,
              "struct Shape; struct Shape_VT_ { int (__thiscall *area)(struct Shape *); "
              "int (__thiscall *perimeter)(struct Shape *); }; "
              "struct Shape { struct Shape_VT_ *vtbl; int id; int w; int h; };",
              PT_SIL);
  std::vector<local_type> types;
  for (uint32 ord = 1; ord <= get_ordinal_qty(idati); ++ord) {
    const type_t *type = nullptr;
    const p_list *fields = nullptr;
    const char *name = get_numbered_type_name(idati, ord);
    if (name == nullptr || !get_numbered_type(idati, ord, &type, &fields)) abort();
    types.push_back({name, type, fields != nullptr ? qtype(fields) : qtype()});
  }
  return types;
}

void build_database() {
  static const std::vector<local_type> types = parse_local_types();
  new_database();
  add_segm(0x401000, 0x401100, ".text", "CODE", SEGPERM_READ | SEGPERM_EXEC);
  static const uchar table[] = {0x00, 0x10, 0x40, 0x00, 0x10, 0x10, 0x40, 0x00};
  add_segm(0x403000, 0x403100, ".data", "DATA", SEGPERM_READ | SEGPERM_WRITE, table, sizeof(table));
  for (size_t i = 0; i < types.size(); ++i)
    if (!set_numbered_type(idati, uint32(i + 1), 0, types[i].name.c_str(), types[i].type.c_str(),
                           types[i].fields.c_str()))
      abort();
  import_type(idati, -1, "Shape_VT_");
  import_type(idati, -1, "Shape");
  set_name(0x403000, "Shape_vtable");
  set_name(0x403010, "shape_count");
  struct function {
    ea_t start, end;
    const char *name, *code;
  };
  static const function functions[] = {
      {0x401000, 0x401010, "shape_area",
       "int __cdecl shape_area(int a1)\n{\n  return *(_DWORD *)(a1 + 8) * *(_DWORD *)(a1 + "
       "12);\n}\n"},
      {0x401010, 0x401020, "shape_init",
       "int __cdecl shape_init(int a1, int a2, int a3)\n{\n  *(_DWORD *)a1 = &Shape_vtable;\n"
       "  *(_DWORD *)(a1 + 4) = shape_count;\n  *(_DWORD *)(a1 + 8) = a2;\n"
       "  *(_DWORD *)(a1 + 12) = a3;\n  return a1;\n}\n"},
      {0x401020, 0x401040, "main",
       "int __cdecl main()\n{\n  int v0; // esi\n\n  v0 = malloc(16);\n  shape_init(v0, 3, 4);\n"
       "  return (*(int (__thiscall **)(int))(*(_DWORD *)v0 + 4))(v0);\n}\n"},
  };
  for (const function &f : functions) {
    add_func(f.start, f.end);
    set_name(f.start, f.name);
    db().pseudocode[f.start] = f.code;
  }
}

// The transcript of the script being played; what two plays of one input are compared by.
std::string transcript;

// Plays the script through a fresh session on a fresh database, then puts back what a session
// can leave behind in the host's process-wide state, so that no input sees another's.
void play(int script_fd, const std::string &script) {
  transcript.clear();
  if (ftruncate(script_fd, 0) != 0 ||
      pwrite(script_fd, script.data(), script.size(), 0) != ssize_t(script.size()))
    abort();
  std::string path = "/proc/self/fd/" + std::to_string(script_fd);
  {
    qhost::session_options options;
    options.deterministic = true;
    qhost::session s(options);
    // Forms and graphs from the ordinary heap, where the address sanitizer watches them; the
    // fixed region a golden session takes them from never reuses or frees anything.
    ui::set_stable_addresses(false);
    build_database();
    s.run_file(path.c_str());
  }
  ui::clear_answers();
  set_decompiler_present(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int script_fd = [] {
    ui::set_transcript_sink([](const char *text, size_t len) { transcript.append(text, len); });
    // Error lines also go to standard error; the fuzzer's own report goes there too.
    freopen("/dev/null", "w", stdout);
    return memfd_create("fuzz-session.qs", 0);
  }();
  std::string script = confined(data, size);
  play(script_fd, script);
  if (!replay_each_input()) return 0;
  std::string first = transcript;
  play(script_fd, script);
  check_same_replay("fuzz_session", first, transcript);
  return 0;
}
