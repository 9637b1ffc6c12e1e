# The Structures window: structures as the host draws them, the position as index and offset,
# a selection, and a popup the plug-in adds to when the window is shown; with the broadcast
# answering no the items are added at the first showing only, with yes at every showing.
plugin qhost_test_plugin
open sample/dispatch_demo.elf
idc make_structs 0
structs
struct node
broadcast-answer 0xAAEE67C023967034 yes
menu "View/Open subviews/Structures"
show
structs-cursor node 8
popup
popup "Show position"
structs-select node 4 16
popup "Show selection"
structs-select node 4 0x11
popup "Show selection"
close-window "Structures"
menu "View/Open subviews/Structures"
popup
broadcast-answer 0xAAEE67C023967034 no
close-window "Structures"
menu "View/Open subviews/Structures"
popup
close-window "Structures"
menu "View/Open subviews/Structures"
popup
