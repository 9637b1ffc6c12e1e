// The graph viewer: a mutable graph of numbered nodes and directed edges shown in a form,
// whose content a plug-in supplies through a notification callback; GDL export, and SVG/PNG
// export through graphviz `dot` when it is installed.
#pragma once
#include "kernwin.hpp"
#include <iterator>

struct edge_info_t {
  bgcolor_t color = DEFCOLOR;
  int width = 1;
};

struct edge_t {
  int src = -1;
  int dst = -1;
  edge_t() = default;
  edge_t(int s, int d) : src(s), dst(d) {}
  bool operator==(const edge_t &r) const = default;
};

struct point_t {
  int x = 0, y = 0;
};

// A point on the drawn line of an edge, by index.
struct edge_layout_point_t {
  edge_t e;
  int pidx = -1;
};

// What the user clicked.
enum graph_item_type_t {
  git_none = 0,
  git_edge = 1,
  git_node = 2,
  git_tool = 3,
  git_text = 4,
  git_elp = 5
};
struct graph_item_t {
  graph_item_type_t type = git_none;
  edge_t e;                 // git_edge
  int n = -1;               // git_node, git_tool, git_text: the node
  point_t p;                // git_text: text coordinates within the node
  edge_layout_point_t elp;  // git_elp
  bool is_node() const { return type == git_node || type == git_tool || type == git_text; }
  bool is_edge() const { return type == git_edge || type == git_elp; }
};
// The current (selected) item: a node or an edge layout point.
struct selection_item_t {
  bool is_node = false;
  int node = -1;
  edge_layout_point_t elp;
};

// A graph of nodes 0 .. size() - 1. Deleting a node keeps the numbers of the others (the node
// becomes a hole that the node iterator skips), so a plug-in's per-node tables stay valid.
class mutable_graph_t {
 public:
  explicit mutable_graph_t(uval_t gid = BADNODE) : gid_(gid) {}
  virtual ~mutable_graph_t() = default;
  // The host allocates graphs: in a scripted session at addresses that are the same on every
  // run, since plug-ins print them.
  static void *operator new(size_t size);
  static void operator delete(void *ptr);

  uval_t gid() const { return gid_; }
  int size() const { return int(present_.size()); }  // highest node number + 1
  int node_qty() const;                              // nodes that exist
  bool exists(int n) const { return n >= 0 && n < size() && present_[n]; }
  // n nodes, all present: fewer drops the highest nodes and their edges.
  void resize(int n);
  int add_node();  // a new node at the end; its number
  bool del_node(int n);
  bool add_edge(int i, int j, const edge_info_t *ei);  // false when an end does not exist
  bool del_edge(int i, int j);                         // false when there is no such edge
  int nsucc(int b) const;
  int npred(int b) const;
  int succ(int b, int i) const;  // -1 out of range
  int pred(int b, int i) const;
  const edge_info_t *get_edge(edge_t e) const;  // nullptr when absent
  qvector<edge_t> edges() const;                // in (src, insertion) order

  // The viewer's callback is asked to lay the graph out again (grcode_calculating_layout).
  bool redo_layout();

  // Groups. A group is a node of its own standing for the nodes put into it; collapsed, it
  // is shown in their place. The viewer's callback is asked first (grcode_creating_group,
  // grcode_deleting_group, grcode_group_visibility; 0 allows). A node is in one group at
  // most, and a group holds at least one node.
  int create_group(const qvector<int> &nodes);  // the collapsed group's node, -1 when refused
  bool delete_group(int group);                 // its nodes are ungrouped
  bool change_group_visibility(int group, bool expand);
  bool is_group_node(int n) const { return exists(n) && group_state_[n] != 0; }
  bool is_collapsed_node(int n) const { return is_group_node(n) && group_state_[n] == 2; }
  int get_node_group(int n) const { return exists(n) ? group_of_[n] : -1; }  // -1: none
  qvector<int> get_group_members(int group) const;
  // Numbers of the layers of a simple top-down layout (longest path from a root).
  qvector<int> layers() const;

  class node_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    using pointer = const int *;
    using reference = int;
    node_iterator(const mutable_graph_t *g, int n) : g_(g), n_(n) { skip(); }
    int operator*() const { return n_; }
    node_iterator &operator++() {
      ++n_;
      skip();
      return *this;
    }
    bool operator==(const node_iterator &r) const { return n_ == r.n_; }
    bool operator!=(const node_iterator &r) const { return n_ != r.n_; }

   private:
    void skip() {
      while (n_ < g_->size() && !g_->exists(n_)) ++n_;
    }
    const mutable_graph_t *g_;
    int n_;
  };
  node_iterator begin() const { return node_iterator(this, 0); }
  node_iterator end() const { return node_iterator(this, size()); }

  // Set by the viewer that shows the graph, so that redo_layout reaches its callback.
  TCustomControl *viewer = nullptr;

 private:
  struct edge_rec {
    int dst;
    edge_info_t info;
  };
  uval_t gid_;
  qvector<bool> present_;
  qvector<qvector<edge_rec>> succ_;
  qvector<qvector<int>> pred_;
  qvector<int> group_of_;             // per node: its group, -1 for none
  qvector<signed char> group_state_;  // per node: 0 no group, 1 expanded, 2 collapsed
  void ungroup_members(int group);
};
typedef mutable_graph_t abstract_graph_t;
typedef TCustomControl graph_viewer_t;

// Notifications to the graph viewer's callback; arguments in each comment.
enum graph_notification_t {
  grcode_calculating_layout = 0,  // mutable_graph_t *g; 0: the host lays out
  grcode_layout_calculated = 1,   // mutable_graph_t *g, bool ok
  grcode_changed_graph = 2,       // mutable_graph_t *g: the user changed the graph
  grcode_changed_current = 3,     // graph_viewer_t *gv, int curnode; 0 allows
  grcode_clicked = 4,             // graph_viewer_t *gv, selection_item_t *current,
                                  // graph_item_t *item; 0 ok
  grcode_dblclicked = 5,          // graph_viewer_t *gv, selection_item_t *item (may be null)
  grcode_creating_group = 6,      // mutable_graph_t *g, qvector<int> *nodes; 0 allows
  grcode_deleting_group = 7,      // mutable_graph_t *g, int old_group; 0 allows
  grcode_group_visibility = 8,    // mutable_graph_t *g, int group, bool expand; 0 allows
  grcode_gotfocus = 9,            // graph_viewer_t *gv
  grcode_lostfocus = 10,          // graph_viewer_t *gv
  grcode_user_refresh = 11,       // mutable_graph_t *g: fill the graph; 1 when done
  grcode_user_gentext = 12,       // mutable_graph_t *g: generate node texts; 1 when done
  grcode_user_text = 13,          // mutable_graph_t *g, int node, const char **text,
                                  // bgcolor_t *bgcolor (may be null); 1 when given
  grcode_user_size = 14,          // mutable_graph_t *g, int node, int *cx, int *cy
  grcode_user_title = 15,         // mutable_graph_t *g, int node, ...
  grcode_user_draw = 16,          // mutable_graph_t *g, int node, ...
  grcode_user_hint = 17,          // mutable_graph_t *g, int mousenode, int mouseedge_src,
                                  // int mouseedge_dst, char **hint (qalloc'ed; the host
                                  // frees it); 1 when given
  grcode_destroyed = 18,          // mutable_graph_t *g: the viewer is going away
};
typedef int idaapi graph_callback_t(void *ud, int code, va_list va);

// A graph viewer inside `parent` whose graph is kept under the netnode id `id`.
graph_viewer_t *create_graph_viewer(TForm *parent, uval_t id, graph_callback_t *callback, void *ud,
                                    int title_height);
mutable_graph_t *get_viewer_graph(graph_viewer_t *gv);
void set_viewer_graph(graph_viewer_t *gv, mutable_graph_t *g);
// Asks the callback to refresh the graph (grcode_user_refresh), then the node texts.
void refresh_viewer(graph_viewer_t *gv);
void viewer_fit_window(graph_viewer_t *gv);
int viewer_get_curnode(graph_viewer_t *gv);
bool viewer_add_menu_item(graph_viewer_t *gv, const char *title, menu_item_callback_t *func,
                          void *ud, const char *hotkey, int flags);
bool viewer_del_menu_item(graph_viewer_t *gv, const char *title);
mutable_graph_t *create_mutable_graph(uval_t id);
void delete_mutable_graph(mutable_graph_t *g);

// Writes the graph as GDL to `fname`, node labels from the viewer's texts when the graph is
// shown in one. Errors are reported in the output window.
void gen_gdl(const abstract_graph_t *g, const char *fname);
// Writes the graph as SVG or PNG (by the file's extension) through graphviz `dot`. false with
// a message when dot is missing or fails.
bool gen_graph_image(const abstract_graph_t *g, const char *fname, qstring *error);
