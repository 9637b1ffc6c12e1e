# When the host's broadcast answers no from the start, only the first showing of the
# Structures window gets the popup items. "Add VT" prints the position it works on.
broadcast-answer 0xAAEE67C023967034 no
open sample/sample.qdb
menu "View/Open subviews/Structures"
structs-cursor Shape 0
popup
popup "Add VT"
struct Shape
close-window "Structures"
menu "View/Open subviews/Structures"
popup
