# Groups and focus in the graph viewer: the plug-in's callback is asked before a group is
# made, removed, folded or unfolded (it refuses a group of one node), and hears the window
# gain and lose the focus.
plugin qhost_test_plugin
open sample/dispatch_demo.elf
menu "View/Graphs/Test graph"
graph-group create 1
graph-group create 1 2
graph
graph-group expand 5
graph
graph-group collapse 5
graph-group delete 5
graph
menu "View/Open subviews/Numbers"
focus "Test graph"
close-window "Test graph"
