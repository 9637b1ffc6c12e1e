// The commands of the structures graph's popup: the virtual table of the current box's
// structure, the kinds of relation drawn, and the graph saved as GDL.
#include "analysis/structures_graph.hpp"
#include "classes/vtable_struct.hpp"
#include "core/host_guard.hpp"

namespace {

// One check box per kind, box k for bit k.
constexpr char visible_types_form[] = "Select which vertices to display:\n"
                                      "<substructures\t         :C>\n"
                                      "<structure offsets      :C>\n"
                                      "<typestring offsets     :C>>\n\n\n";

graph_viewer_t *viewer_of(void *ud) { return static_cast<graph_viewer_t *>(ud); }

}  // namespace

bool idaapi show_vt_of_graph_node(void *ud) {
  return guarded(false, [ud] {
    get_viewer_graph(viewer_of(ud));
    if (tid_t id = struc_of_node(graph_current_node); id != BADADDR) show_vt(id);
    return true;
  });
}

bool idaapi choose_visible_types(void *ud) {
  return guarded(false, [ud] {
    ushort bits = ushort(visible_bits);
    if (AskUsingForm_c(visible_types_form, &bits) == 0) return false;
    visible_bits = bits;
    get_viewer_graph(viewer_of(ud));
    refresh_viewer(viewer_of(ud));
    return true;
  });
}

bool idaapi save_structures_graph(void *ud) {
  return guarded(false, [ud] {
    const char *file = askfile_c(1, "*.gdl", "Choose filename to save the graph to.");
    if (file == nullptr) return false;
    gen_gdl(get_viewer_graph(viewer_of(ud)), file);
    return true;
  });
}
