// The graph viewer of the focused window: its nodes and edges, clicks, hints and export.
#include <cstring>

#include "graph.hpp"
#include "session.hpp"
#include "ui/graph_view.hpp"
#include "ui/transcript.hpp"

namespace qhost {
namespace {

// Each command below passes the focused viewer through here before it touches gv->graph, which is
// meant for viewers of the graph kind. It returns its argument so that the calls can be nested; cv
// is read at once and must not be null.
TCustomControl *graph_viewer_of(TCustomControl *cv) {
  if (cv->kind != control_kind_t::graph) throw script_error("the focused window is no graph");
  return cv;
}

// A number that comes back names a node present in the graph, so callers can use it without asking
// again.
int node_arg(TCustomControl *gv, const token_t &t) {
  int n = int_arg(t, "the node");
  if (!gv->graph->graph->exists(n)) throw script_error(qformat("the graph has no node %d", n));
  return n;
}

// Both ends are checked as nodes before the edge is looked up, so a mistyped node is reported as a
// missing node and not as a missing edge.
edge_t edge_arg(TCustomControl *gv, const token_t &s, const token_t &d) {
  edge_t e(node_arg(gv, s), node_arg(gv, d));
  if (gv->graph->graph->get_edge(e) == nullptr)
    throw script_error(qformat("the graph has no edge %d -> %d", e.src, e.dst));
  return e;
}

// The first word names the form; the rest of the line must fit it.
[[noreturn]] void unknown_form(const token_t &t) {
  // A usage_error, unlike the script_error for a node or edge that is absent: here the wording of
  // the command is wrong, not the state of the graph. Being noreturn, it can end a branch without
  // a return after it.
  throw usage_error("unknown form '" + t.text + "'");
}

}  // namespace

void session::cmd_graph(const script_line_t &l) {
  ui::write_graph(graph_viewer_of(focused_viewer()));
}

// Builds one item from the words and hands it to the view. The command table admits 1 to 4
// arguments for all the forms together, so each branch calls expect_form before it reads beyond
// args[0]. The count includes the form's own word: "edge 3 5" is 3.
void session::cmd_graph_click(const script_line_t &l) {
  TCustomControl *gv = graph_viewer_of(focused_viewer());
  const qstring &what = l.args[0].text;
  graph_item_t item;
  if (what == "node") {
    expect_form(l, 2);
    item.type = git_node;
    item.n = node_arg(gv, l.args[1]);
  } else if (what == "edge") {
    expect_form(l, 3);
    item.type = git_edge;
    item.e = edge_arg(gv, l.args[1], l.args[2]);
  } else if (what == "text") {
    expect_form(l, 4);
    item.type = git_text;
    item.n = node_arg(gv, l.args[1]);
    item.p.x = int_arg(l.args[2], "x");
    item.p.y = int_arg(l.args[3], "y");
  } else if (what == "point") {
    expect_form(l, 4);
    item.type = git_elp;
    item.elp.e = edge_arg(gv, l.args[1], l.args[2]);
    item.elp.pidx = index_arg(l.args[3], "the point index");
  } else if (what == "background") {
    // Nothing is filled in for the background; the item goes on just as it was constructed.
    expect_form(l, 1);
  } else {
    unknown_form(l.args[0]);
  }
  ui::graph_click(gv, item);
}

void session::cmd_graph_dblclick(const script_line_t &l) {
  TCustomControl *gv = graph_viewer_of(focused_viewer());
  const qstring &what = l.args[0].text;
  selection_item_t item;
  if (what == "node") {
    expect_form(l, 2);
    // Only the node form sets is_node; a point leaves it as constructed and fills elp instead.
    item.is_node = true;
    item.node = node_arg(gv, l.args[1]);
  } else if (what == "point") {
    expect_form(l, 4);
    item.elp.e = edge_arg(gv, l.args[1], l.args[2]);
    item.elp.pidx = index_arg(l.args[3], "the point index");
  } else if (what == "background") {
    expect_form(l, 1);
    // Here the background is a null item, whereas a single click passes an item that was not
    // filled in.
    ui::graph_dblclick(gv, nullptr);
    return;
  } else {
    unknown_form(l.args[0]);
  }
  ui::graph_dblclick(gv, &item);
}

void session::cmd_graph_hint(const script_line_t &l) {
  TCustomControl *gv = graph_viewer_of(focused_viewer());
  // One call serves both forms: for an edge the node stays -1 and the ends of e count, for a node
  // e stays as constructed.
  int node = -1;
  edge_t e;
  if (l.args[0].text == "node") {
    expect_form(l, 2);
    node = node_arg(gv, l.args[1]);
  } else if (l.args[0].text == "edge") {
    expect_form(l, 3);
    e = edge_arg(gv, l.args[1], l.args[2]);
  } else {
    unknown_form(l.args[0]);
  }
  qstring hint;
  if (ui::graph_hint(gv, node, e.src, e.dst, &hint))
    ui::write_entry('=', "hint: " + ui::quoted(hint));
  else
    ui::write_entry('=', "hint: none");
}

void session::cmd_graph_export(const script_line_t &l) {
  TCustomControl *gv = graph_viewer_of(focused_viewer());
  const qstring &file = l.args[0].text;
  size_t dot = file.rfind('.');
  // The text behind the last dot, compared with case: "out.gdl" gives "gdl", but "out.GDL" goes to
  // the image writer. So does a name without a dot, whose extension is empty.
  qstring ext = dot == qstring::npos ? qstring() : file.substr(dot + 1);
  qstring error;
  bool written = ext == "gdl" ? ui::write_gdl(gv->graph->graph.get(), file.c_str(), &error)
                              : gen_graph_image(gv->graph->graph.get(), file.c_str(), &error);
  if (!written) throw script_error(error);
  ui::write_entry('#', "graph written to " + file);
}

// What a user does with groups in the graph window: select nodes and group them, ungroup,
// fold and unfold. The graph asks the plug-in's callback, which may refuse.
void session::cmd_graph_group(const script_line_t &l) {
  TCustomControl *gv = graph_viewer_of(focused_viewer());
  mutable_graph_t *g = gv->graph->graph.get();
  const qstring &what = l.args[0].text;
  if (what == "create") {
    qvector<int> nodes;
    // Every number is checked before the graph is asked for a group, so one unknown node ends the
    // command with the graph unchanged.
    for (size_t i = 1; i < l.args.size(); ++i) nodes.push_back(node_arg(gv, l.args[i]));
    // A negative result means no group was made. That is written as an ordinary entry, not thrown,
    // so the script goes on.
    int group = g->create_group(nodes);
    ui::write_entry('#', group >= 0 ? qformat("group %d created", group)
                                    : qstring("the group was not created"));
    return;
  }
  // The word is checked before the count, so a mistyped form is reported as such whatever follows
  // it.
  if (what != "delete" && what != "collapse" && what != "expand") unknown_form(l.args[0]);
  expect_form(l, 2);
  // A group is itself a node of the graph, so its number passes the node check first and then the
  // narrower one for groups.
  int group = node_arg(gv, l.args[1]);
  if (!g->is_group_node(group)) throw script_error(qformat("node %d is no group", group));
  bool done;
  if (what == "delete")
    done = g->delete_group(group);
  else
    done = g->change_group_visibility(group, what == "expand");
  // A false result is an outcome, not an error: collapsing group 7 writes "group 7 collapsed" or
  // "group 7 left as it was".
  ui::write_entry('#', qformat("group %d ", group) + (done ? (what == "delete"     ? "deleted"
                                                              : what == "collapse" ? "collapsed"
                                                                                   : "expanded")
                                                           : "left as it was"));
}

}  // namespace qhost
