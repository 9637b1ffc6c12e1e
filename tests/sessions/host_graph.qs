# The graph viewer: the plug-in fills the graph at refresh, deletes isolated nodes (numbers of
# the others stay), gives texts and hints, hears clicks, and adds popup commands.
plugin qhost_test_plugin
open sample/dispatch_demo.elf
menu "View/Graphs/Test graph"
graph
graph-click node 1
graph-click edge 0 1
graph-click text 2 5 7
graph-click point 1 2 0
graph-dblclick background
graph-dblclick node 3
graph-dblclick point 0 2 1
graph-hint edge 0 2
graph-hint node 2
popup
answer form 1
popup "Choose edges"
graph
answer cancel
popup "Choose edges"
answer "/tmp/qhost_session_graph.gdl"
answer cancel
popup "Save to file"
popup "Save to file"
# the menu item toggles the window
menu "View/Graphs/Test graph"
windows
