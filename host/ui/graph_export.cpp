// Writing graphs: GDL (what the graph viewer saves) and, through graphviz, SVG or PNG.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/color_tags.hpp"
#include "ui/graph_view.hpp"

// POSIX leaves it to the program to declare this; run_dot passes it on so that dot inherits the
// host's environment.
extern char **environ;

namespace {

// Colour tags are stripped, as neither output format knows them. A node with no text, or a graph
// without a live viewer, is labelled with its number.
qstring node_label(const mutable_graph_t *g, int n) {
  TCustomControl *gv = g->viewer;
  qstring text =
      ui::is_live_viewer(gv) ? tag_remove(ui::graph_node_text(gv, n).c_str()) : qstring();
  return text.empty() ? std::to_string(n) : text;
}

// A label in double quotes for GDL and DOT: quotes and backslashes escaped, line ends kept.
qstring label_literal(const qstring &text) {
  qstring out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // A line end becomes the two characters \n, which keeps the literal on one line of the output.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

qstring graph_title(const mutable_graph_t *g) {
  TCustomControl *gv = g->viewer;
  if (ui::is_live_viewer(gv) && gv->form != nullptr) return gv->form->caption;
  return "graph";
}

bool write_file(const char *fname, const qstring &text, qstring *error) {
  FILE *f = fopen(fname, "w");
  if (f == nullptr) {
    *error = qformat("cannot write %s: %s", fname, strerror(errno));
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the condition so that the file is closed even after a failed write. Its
  // result counts too, since buffered data may reach the disk only at this point.
  ok = fclose(f) == 0 && ok;
  if (!ok) *error = qformat("cannot write %s: %s", fname, strerror(errno));
  return ok;
}

qstring gdl_text(const mutable_graph_t *g) {
  qstring s = "graph: {\ntitle: " + label_literal(graph_title(g)) + "\n";
  s += "manhattan_edges: yes\nlayoutalgorithm: mindepth\n";
  // Nodes are identified by number and the text is only a label, so two nodes with the same text
  // remain distinct and edges still find them.
  for (int n : *g)
    s += qformat("node: { title: \"%d\" label: ", n) + label_literal(node_label(g, n)) + " }\n";
  for (const edge_t &e : g->edges())
    s += qformat("edge: { sourcename: \"%d\" targetname: \"%d\" }\n", e.src, e.dst);
  return s + "}\n";
}

qstring dot_text(const mutable_graph_t *g) {
  qstring s = "digraph G {\n  label=" + label_literal(graph_title(g)) + ";\n  node [shape=box];\n";
  for (int n : *g) s += qformat("  n%d [label=", n) + label_literal(node_label(g, n)) + "];\n";
  for (const edge_t &e : g->edges()) s += qformat("  n%d -> n%d;\n", e.src, e.dst);
  return s + "}\n";
}

// Runs dot without a shell; its status, -1 when it could not be started.
int run_dot(const char *format, const char *input, const char *output) {
  qstring type = qstring("-T") + format;
  // Each entry reaches dot as one argument, so spaces or quotes in a file name need no escaping.
  // The list must end with a null pointer.
  const char *argv[] = {"dot", type.c_str(), "-o", output, input, nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "dot", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
    return -1;
  int status = 0;
  // Waiting reaps the child and ensures that dot is done with the input file before the caller
  // deletes it.
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool ui::write_gdl(const mutable_graph_t *g, const char *fname, qstring *error) {
  return write_file(fname, gdl_text(g), error);
}

void gen_gdl(const abstract_graph_t *g, const char *fname) {
  if (g == nullptr || fname == nullptr) return;
  qstring error;
  if (!ui::write_gdl(g, fname, &error)) msg("gen_gdl: %s\n", error.c_str());
}

bool gen_graph_image(const abstract_graph_t *g, const char *fname, qstring *error) {
  qstring dummy;
  // Lets the code below write to *error without testing it each time.
  if (error == nullptr) error = &dummy;
  if (g == nullptr || fname == nullptr) {
    *error = "no graph";
    return false;
  }
  const char *dot = strrchr(fname, '.');
  // Only the part after the last dot counts, in lower case: "a.b.svg" gives "svg", while "a.SVG"
  // or a name without a dot is refused. The same text then becomes dot's -T format.
  qstring ext = dot != nullptr ? qstring(dot + 1) : qstring();
  if (ext != "svg" && ext != "png") {
    *error = qformat("%s: the image must be a .svg or .png file", fname);
    return false;
  }
  // A writable array, because mkstemp puts the chosen name in place of the X characters.
  char input[] = "/tmp/qhost-graph-XXXXXX";
  int fd = mkstemp(input);
  if (fd < 0) {
    *error = qformat("cannot create a temporary file: %s", strerror(errno));
    return false;
  }
  // mkstemp has already created the file, which reserves the name; write_file opens it again by
  // that name.
  close(fd);
  bool ok = write_file(input, dot_text(g), error);
  if (ok) {
    int status = run_dot(ext.c_str(), input, fname);
    if (status != 0) {
      *error = status < 0 ? qstring("graphviz 'dot' is not installed")
                          : qformat("dot failed with status %d", status);
      ok = false;
    }
  }
  // Reached whether or not writing and dot succeeded, so the temporary file is removed in either
  // case.
  unlink(input);
  return ok;
}
