/*
 * Runs graph viewers by turning what happens to them into calls of the callback given at creation,
 * and writes their graphs to the transcript. Each request goes through vcall_graph, and a nonzero
 * answer means different things by code: a refusal, or a text or hint that was supplied. The state
 * lives in gv->graph: the callback with its ud, the owned mutable graph and the current node. The
 * graph points back to its control through viewer, which is how changes made on the graph itself
 * reach the callback. That link has to be set whenever a graph is attached.
 */
#include "ui/graph_view.hpp"

#include "ui/color_tags.hpp"
#include "ui/transcript.hpp"

namespace ui {
namespace {

// 0 without asking when the viewer is gone or has no callback: nothing refuses then.
int vcall_graph(TCustomControl *gv, int code, va_list va) {
  // notify_graph can pass a null gv, so this test has to come before anything is read through gv.
  if (!is_live_viewer(gv) || gv->graph == nullptr || gv->graph->callback == nullptr) return 0;
  return gv->graph->callback(gv->graph->ud, code, va);
}

int call_graph(TCustomControl *gv, int code, ...) {
  va_list va;
  va_start(va, code);
  int r = vcall_graph(gv, code, va);
  va_end(va);
  return r;
}

// Two-step refresh: the callback first updates the graph, and only a nonzero answer leads to the
// request for node texts. A callback that answers 0 keeps the texts it has.
void refresh_graph(TCustomControl *gv) {
  mutable_graph_t *g = gv->graph->graph.get();
  if (call_graph(gv, grcode_user_refresh, g) != 0) call_graph(gv, grcode_user_gentext, g);
}

}  // namespace

// Takes the va_list route because a variadic function cannot hand its own arguments on to
// call_graph. A graph without a viewer gets 0, so group changes on it go ahead unasked.
int notify_graph(mutable_graph_t *g, int code, ...) {
  TCustomControl *gv = g != nullptr ? g->viewer : nullptr;
  va_list va;
  va_start(va, code);
  int r = vcall_graph(gv, code, va);
  va_end(va);
  return r;
}

// Other kinds of control may be passed in; they are skipped.
void graph_focus_changed(TCustomControl *gv, bool got) {
  if (gv->kind == control_kind_t::graph && gv->graph != nullptr)
    call_graph(gv, got ? grcode_gotfocus : grcode_lostfocus, gv);
}

void graph_viewer_shown(TCustomControl *gv) {
  if (gv->graph == nullptr) return;
  refresh_graph(gv);
}

// The callback hears of the end while the graph still exists and still names its viewer. The link
// is cut afterwards, so a callback that works on the graph during grcode_destroyed can still be
// notified.
void graph_viewer_destroyed(TCustomControl *gv) {
  if (gv->graph == nullptr) return;
  call_graph(gv, grcode_destroyed, gv->graph->graph.get());
  gv->graph->graph->viewer = nullptr;
}

bool graph_layout(mutable_graph_t *g) {
  TCustomControl *gv = g->viewer;
  if (!is_live_viewer(gv)) return false;
  // 0: the host lays the graph out (layers of the longest path, see write_graph).
  call_graph(gv, grcode_calculating_layout, g);
  // The bool arrives as an int after default promotion, so a callback must read it with va_arg(va,
  // int).
  call_graph(gv, grcode_layout_calculated, g, true);
  return true;
}

// The text stays the callback's: it is copied into the result and not freed here, unlike the hint
// in graph_hint. *bg is written only when a text was given, so callers set their own default
// first.
qstring graph_node_text(TCustomControl *gv, int node, bgcolor_t *bg) {
  const char *text = nullptr;
  bgcolor_t color = DEFCOLOR;
  if (call_graph(gv, grcode_user_text, gv->graph->graph.get(), node, &text, &color) == 0 ||
      text == nullptr)
    return qstring();
  if (bg != nullptr) *bg = color;
  return text;
}

void write_graph(TCustomControl *gv) {
  mutable_graph_t *g = gv->graph->graph.get();
  qvector<edge_t> edges = g->edges();
  qstring head = "graph " + quoted(gv->form != nullptr ? gv->form->caption : gv->title) + ", " +
                 std::to_string(g->node_qty()) + " nodes, " + std::to_string(edges.size()) +
                 " edges";
  if (gv->graph->curnode >= 0) head += ", current node " + std::to_string(gv->graph->curnode);
  write_entry('=', head);
  // Indexed by node number, with an entry for deleted numbers too, so layers[n] needs no
  // translation.
  qvector<int> layers = g->layers();
  for (int n : *g) {
    qstring line = qformat("  node %d (layer %d)", n, layers[n]);
    int group = g->get_node_group(n);
    if (group >= 0)
      line += qformat(" in group %d%s", group, g->is_collapsed_node(group) ? ", hidden" : "");
    if (g->is_group_node(n)) {
      // The host draws a group's box itself: the number of nodes it stands for.
      size_t members = g->get_group_members(n).size();
      write_entry('=', line + qformat(": group of %u node%s, %s", unsigned(members),
                                      members == 1 ? "" : "s",
                                      g->is_collapsed_node(n) ? "collapsed" : "expanded"));
      continue;
    }
    bgcolor_t bg = DEFCOLOR;
    qstring text = graph_node_text(gv, n, &bg);
    // Prints the low 24 bits as six hex digits: 0x00FF10 becomes [00FF10]. A node left at DEFCOLOR
    // gets no mark.
    if (bg != DEFCOLOR) line += qformat(" [%06X]", unsigned(bg & 0xFFFFFF));
    write_entry('=', line + ": " + quoted(tag_remove(text.c_str())));
  }
  for (const edge_t &e : edges) write_entry('=', qformat("  edge %d -> %d", e.src, e.dst));
}

void graph_click(TCustomControl *gv, const graph_item_t &item) {
  if (item.is_node() && item.n != gv->graph->curnode) {
    // A nonzero answer refuses the change and curnode stays as it was.
    if (call_graph(gv, grcode_changed_current, gv, item.n) == 0) gv->graph->curnode = item.n;
  }
  // Built after the possible change, so the callback sees the node that is current now. If it
  // refused the change, that is the old node, while copy still names the clicked one.
  selection_item_t current;
  current.is_node = gv->graph->curnode >= 0;
  current.node = gv->graph->curnode;
  graph_item_t copy = item;
  call_graph(gv, grcode_clicked, gv, &current, &copy);
}

void graph_dblclick(TCustomControl *gv, const selection_item_t *item) {
  selection_item_t copy;
  if (item != nullptr) copy = *item;
  call_graph(gv, grcode_dblclicked, gv, item != nullptr ? &copy : nullptr);
}

// *hint is left alone when the result is false.
bool graph_hint(TCustomControl *gv, int node, int src, int dst, qstring *hint) {
  char *text = nullptr;
  int r = call_graph(gv, grcode_user_hint, gv->graph->graph.get(), node, src, dst, &text);
  bool given = r != 0 && text != nullptr;
  if (given) *hint = text;
  // The callback hands over the buffer, so it must come from the allocator qfree belongs to. It is
  // released even when the callback returned 0.
  if (text != nullptr) qfree(text);
  return given;
}

}  // namespace ui

graph_viewer_t *create_graph_viewer(TForm *parent, uval_t id, graph_callback_t *callback, void *ud,
                                    int title_height) {
  if (!ui::is_live_form(parent)) return nullptr;
  TCustomControl *gv = new TCustomControl;
  gv->kind = control_kind_t::graph;
  gv->form = parent;
  gv->graph = std::make_unique<graph_view_state_t>();
  gv->graph->id = id;
  gv->graph->callback = callback;
  gv->graph->ud = ud;
  gv->graph->title_height = title_height;
  gv->graph->graph = std::make_unique<mutable_graph_t>(id);
  gv->graph->graph->viewer = gv;
  parent->controls.push_back(gv);
  ui::register_control(gv);
  // On a visible form the callback runs here, before the caller has the returned pointer. The
  // graph, its viewer link and ud must therefore be complete by now.
  if (parent->visible) ui::graph_viewer_shown(gv);
  return gv;
}

mutable_graph_t *get_viewer_graph(graph_viewer_t *gv) {
  return ui::is_live_viewer(gv) && gv->graph != nullptr ? gv->graph->graph.get() : nullptr;
}

// The viewer takes ownership of g and deletes the graph it held, so pointers from an earlier
// get_viewer_graph become invalid.
void set_viewer_graph(graph_viewer_t *gv, mutable_graph_t *g) {
  if (!ui::is_live_viewer(gv) || gv->graph == nullptr || g == nullptr) return;
  // Resetting the owner to the pointer it already holds would delete the graph and keep a dangling
  // pointer.
  if (g == gv->graph->graph.get()) return;
  gv->graph->graph.reset(g);
  g->viewer = gv;
}

void refresh_viewer(graph_viewer_t *gv) {
  if (ui::is_live_viewer(gv) && gv->graph != nullptr) ui::graph_viewer_shown(gv);
}

void viewer_fit_window(graph_viewer_t *gv) {
  if (ui::is_live_viewer(gv) && gv->graph != nullptr) gv->graph->fitted = true;
}

int viewer_get_curnode(graph_viewer_t *gv) {
  return ui::is_live_viewer(gv) && gv->graph != nullptr ? gv->graph->curnode : -1;
}

bool viewer_add_menu_item(graph_viewer_t *gv, const char *title, menu_item_callback_t *func,
                          void *ud, const char *hotkey, int flags) {
  if (!ui::is_live_viewer(gv) || title == nullptr || func == nullptr) return false;
  gv->popup.push_back({title, hotkey != nullptr ? hotkey : "", func, ud});
  return true;
}

// Titles may repeat, as adding does not compare them; one call removes only the earliest match.
bool viewer_del_menu_item(graph_viewer_t *gv, const char *title) {
  if (!ui::is_live_viewer(gv) || title == nullptr) return false;
  for (auto it = gv->popup.begin(); it != gv->popup.end(); ++it)
    if (it->title == title) {
      gv->popup.erase(it);
      return true;
    }
  return false;
}
