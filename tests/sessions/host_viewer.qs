# A custom viewer driven by the plug-in's own place class: rendering with colours and
# backgrounds, keys with and without modifiers, positions, selection, popup, hints, closing.
plugin qhost_test_plugin
open sample/dispatch_demo.elf
menu "View/Open subviews/Numbers"
windows
show
show "Numbers" plain
key A
key A shift
show
viewer-cursor 2
hint 3
hint 7
popup
popup "Print place"
viewer-select 1 3
show
popup "Print place"
cursor "number 5"
answer "five"
popup "Rename number"
mouse "line 0" 4
dblclick shift
key Enter shift
key Q
# opening it again activates the window that is there
menu "View/Open subviews/Numbers"
key Escape
windows
# places of several lines: positions keep the line within the place
menu "View/Open subviews/Numbers"
idc number_lines 3
viewer-cursor 4 2
show
popup "Print place"
hint 7
