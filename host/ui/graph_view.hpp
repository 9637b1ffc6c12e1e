// The graph viewer as the host runs it: its callback is asked for the graph, the node texts
// and hints, and told about clicks.
#pragma once
#include "ui/ui_state.hpp"

namespace ui {

// Asks the callback of the viewer that shows `g` (0 when none does: nothing to refuse).
int notify_graph(mutable_graph_t *g, int code, ...);
// grcode_gotfocus / grcode_lostfocus to a graph viewer whose form gains or loses the focus.
void graph_focus_changed(TCustomControl *gv, bool got);
void graph_viewer_shown(TCustomControl *gv);      // the form became visible
void graph_viewer_destroyed(TCustomControl *gv);  // grcode_destroyed
bool graph_layout(mutable_graph_t *g);            // grcode_calculating_layout, then lay out
// The node's text from the callback, "" when it gives none.
qstring graph_node_text(TCustomControl *gv, int node, bgcolor_t *bg = nullptr);
void write_graph(TCustomControl *gv);
// What gen_gdl writes, with the failure told to the caller instead of the output window.
bool write_gdl(const mutable_graph_t *g, const char *fname, qstring *error);

// What the session does in a graph viewer. A click on a node first makes it current.
void graph_click(TCustomControl *gv, const graph_item_t &item);
void graph_dblclick(TCustomControl *gv, const selection_item_t *item);
// The hint for a node (node >= 0) or an edge; false when the callback gives none.
bool graph_hint(TCustomControl *gv, int node, int src, int dst, qstring *hint);

}  // namespace ui
