# The sample database without the plug-in: the Structures window and its navigation, and the
# inspection commands on functions, types, names, comments and references.
plugin off
open sample/sample.qdb
structs
funcs
func shape_area
func j_shape_area
types
struct Rect
names
comment Shape_VT_
xrefs shape_area
netnode "$ nothing"
menu "View/Open subviews/Structures"
show
structs-cursor Rect 0x10
show
structs-cursor Value 2
viewer-cursor 8
cursor "height"
mouse "Point" 2
windows
close-window "Structures"
windows
