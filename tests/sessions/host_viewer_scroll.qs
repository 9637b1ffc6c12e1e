# The host moves about a viewer with the place's own operations: the scroll bar runs over
# touval() positions and makes the place there with makeplace(), the arrows the viewer leaves
# alone step through lines with next() and prev() and stop at ending() and beginning().
# The Structures window's bar runs over the structure list as it is.
open sample/sample.qdb
menu "View/Open subviews/Structures"
viewer-scroll 2
key Down
key Up
key Up
show
viewer-scroll 0
key Up
viewer-scroll 3
key Down
key Down
key Down
key Down
key Down
key Down
key Down
expect-error "the scroll bar goes from 0 to 3"
viewer-scroll 4
# The bar grows with the structure list.
declare "struct Extra { int e; };"
viewer-scroll 4
show
