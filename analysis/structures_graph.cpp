// The structures graph window and the graph viewer's notifications: the graph filled from the
// graph references, node texts and hints, and the traces of the user's clicks.
#include "analysis/structures_graph.hpp"

#include "analysis/references_index.hpp"
#include "core/helpers.hpp"
#include "core/host_guard.hpp"

// Starts as 1 | 2 | 4 = 7, every kind shown. choose_visible_types replaces it, and fill_graph
// applies it at the next refresh.
int32 visible_bits = graphref_substructure | graphref_struct_offset | graphref_type_reference;
int32 graph_current_node = 0;
std::vector<std::string> node_texts;

tid_t struc_of_node(int node) {
  // Node numbers come from the viewer and may lie outside the numbering, so they are checked
  // before indexing.
  if (node < 0 || size_t(node) >= struc_of_graph_node.size()) return BADADDR;
  int32 idx = struc_of_graph_node[size_t(node)];
  return idx < 0 ? BADADDR : get_struc_by_idx(uval_t(idx));
}

namespace {

constexpr char graph_caption[] = "Structures graph";
constexpr int graph_form_flags = 0x92;  // FORM_TAB | FORM_MENU | FORM_QWIDGET
constexpr size_t struc_name_size = 1024;
constexpr size_t hint_size = 1024;

std::string node_text(int node) {
  tid_t id = struc_of_node(node);
  if (id == BADADDR) return "?";
  char name[struc_name_size] = {};
  get_struc_name(id, name, sizeof(name));
  return name;
}

// The pointer refers into node_texts and holds only until generate_texts assigns that vector
// again.
const char *text_of(int node) {
  return node >= 0 && size_t(node) < node_texts.size() ? node_texts[size_t(node)].c_str() : "?";
}

// The graph node of a structure index, -1 when the structure is no node.
int node_of_struc(uint32 idx) {
  return idx < graph_node_of_struc.size() ? graph_node_of_struc[idx] : -1;
}

// The structures drawn are those of some visible edge. One arrow per pair of structures, drawn
// when any of the pair's kinds is visible: hiding one kind must not take away the arrow that
// another, visible kind of the same pair stands for.
void fill_graph(mutable_graph_t *g) {
  // Shrinking to 0 first drops the nodes and edges of the previous fill, so each refresh starts
  // from unconnected nodes.
  g->resize(0);
  g->resize(graph_node_count);
  for (const graphref_t &e : graphreferences) {
    int from = node_of_struc(e.from), to = node_of_struc(e.to);
    // With a mask of 5, an edge of kind 2 is skipped because 5 & 2 is 0.
    if (from < 0 || to < 0 || (visible_bits & e.kind) == 0) continue;
    if (g->get_edge(edge_t(from, to)) == nullptr) g->add_edge(from, to, nullptr);
  }
  // Runs after all edges are in, as only then is it known which nodes have none. Deleting a node
  // must leave the other numbers alone, because struc_of_graph_node is indexed by them.
  for (int n = 0; n < g->size(); ++n)
    if (g->nsucc(n) == 0 && g->npred(n) == 0) g->del_node(n);
  g->redo_layout();
}

void generate_texts(mutable_graph_t *g) {
  // Sized by node number rather than by how many nodes remain; the slots of deleted nodes keep an
  // empty text.
  node_texts.assign(size_t(g->size()), std::string());
  for (int n : *g) node_texts[size_t(n)] = node_text(n);
}

int give_text(va_list va) {
  // The graph is not used, but it has to be taken off the list to reach the arguments behind it.
  va_arg(va, mutable_graph_t *);
  int node = va_arg(va, int);
  const char **text = va_arg(va, const char **);
  bgcolor_t *color = va_arg(va, bgcolor_t *);
  if (text != nullptr) *text = text_of(node);
  if (color != nullptr) *color = DEFCOLOR;
  return 1;
}

int give_hint(va_list va) {
  va_arg(va, mutable_graph_t *);
  // Declarators are initialised from left to right, so these reads follow the order of the
  // arguments.
  int node = va_arg(va, int), src = va_arg(va, int), dst = va_arg(va, int);
  char **hint = va_arg(va, char **);
  char buf[hint_size] = {};
  // A node hint repeats the node's text, an edge hint names both ends. When node and src are both
  // -1, buf stays empty and *hint is not set.
  if (node != -1)
    qsnprintf(buf, sizeof(buf), "%s", text_of(node));
  else if (src != -1)
    qsnprintf(buf, sizeof(buf), "%s  -> %s", text_of(src), text_of(dst));
  // Duplicated on the heap because buf ends with this call, while the viewer uses the hint
  // afterwards and frees it.
  if (buf[0] != '\0' && hint != nullptr) *hint = qstrdup(buf);
  return 1;
}

void trace_click(va_list va) {
  va_arg(va, graph_viewer_t *);
  va_arg(va, selection_item_t *);
  const graph_item_t *item = va_arg(va, graph_item_t *);
  if (item == nullptr) return;
  if (item->type == git_edge) print("edge (%d, %d)\n", item->e.src, item->e.dst);
  if (item->type == git_text) print("text (x,y)=(%d,%d)\n", item->p.x, item->p.y);
  if (item->type == git_elp)
    print("edge layout point (%d, %d) #%d\n", item->elp.e.src, item->elp.e.dst, item->elp.pidx);
}

void on_double_click(va_list va) {
  graph_viewer_t *gv = va_arg(va, graph_viewer_t *);
  const selection_item_t *item = va_arg(va, selection_item_t *);
  print("%p: %sclicked on ", gv, "dbl");
  if (item == nullptr) {
    print("background\n");
  } else if (item->is_node) {
    // A node that stands for no structure opens nothing.
    if (tid_t id = struc_of_node(item->node); id != BADADDR) open_structs_window(id, 0);
  } else {
    print("edge (%d, %d) layout point #%d\n", item->elp.e.src, item->elp.e.dst, item->elp.pidx);
  }
}

// The arguments after the graph differ by event, so each branch reads only those its own code
// carries.
void trace_group_event(int code, va_list va) {
  mutable_graph_t *g = va_arg(va, mutable_graph_t *);
  if (code == grcode_creating_group) {
    print("%p: creating group", g);
  } else if (code == grcode_deleting_group) {
    print("%p: deleting group %d\n", g, va_arg(va, int));
  } else {
    int group = va_arg(va, int);
    // A bool passed through variable arguments is promoted to int and must be read back as one.
    bool expand = va_arg(va, int) != 0;
    print("%p: %scollapsing group %d\n", g, expand ? "un" : "", group);
  }
}

// The viewer asks for a refresh to get nodes and edges, then for the texts, and later for single
// texts and hints served from that cache. Those requests return 1; the notifications return 0,
// which lets the viewer carry on with its own handling.
int on_graph_event(int code, va_list va) {
  switch (code) {
    case grcode_calculating_layout:
      print("calculating graph layout...\n");
      return 0;
    case grcode_changed_current:
      va_arg(va, graph_viewer_t *);
      // Remembered for the popup's "Show VT" command, which receives only the viewer and not the
      // node.
      graph_current_node = va_arg(va, int);
      return 0;
    case grcode_clicked:
      trace_click(va);
      return 0;
    case grcode_dblclicked:
      on_double_click(va);
      return 0;
    case grcode_creating_group:
    case grcode_deleting_group:
    case grcode_group_visibility:
      trace_group_event(code, va);
      return 0;
    case grcode_user_refresh: {
      mutable_graph_t *g = va_arg(va, mutable_graph_t *);
      print("%p: refresh\n", g);
      // Redraws from the index as it stands, without rebuilding it; a changed visible_bits takes
      // effect here.
      fill_graph(g);
      return 1;
    }
    case grcode_user_gentext:
      generate_texts(va_arg(va, mutable_graph_t *));
      return 1;
    case grcode_user_text:
      return give_text(va);
    case grcode_user_hint:
      return give_hint(va);
    default:
      return 0;
  }
}

}  // namespace

int idaapi structures_graph_callback(void *, int code, va_list va) {
  return guarded(0, [&] { return on_graph_event(code, va); });
}

bool show_structures_graph(int) {
  HWND hwnd = nullptr;
  TForm *form = create_tform(graph_caption, &hwnd);
  // For a form that already exists, create_tform returns it with a null window handle, which is
  // how an open window is recognised.
  if (hwnd == nullptr) {
    // The menu item toggles the window.
    if (form != nullptr) close_tform(form, 0);
    return true;
  }
  netnode id;
  // A new unnamed netnode for each opening gives the viewer its own place to store graph data.
  id.create();
  graph_viewer_t *gv = create_graph_viewer(form, id, structures_graph_callback, nullptr, 0);
  open_tform(form, graph_form_flags);
  if (gv != nullptr) {
    viewer_fit_window(gv);
    // The viewer is passed as user data, which the commands cast back to graph_viewer_t.
    viewer_add_menu_item(gv, "Show VT", show_vt_of_graph_node, gv, nullptr, 0);
    viewer_add_menu_item(gv, "Choose visible types", choose_visible_types, gv, nullptr, 0);
    viewer_add_menu_item(gv, "Save to file", save_structures_graph, gv, nullptr, 0);
  }
  return true;
}
