declare "struct Point { int x; int y; };"
member-add Shape 0x10 extra 4
member-rename Shape 0x4 ident
types
type Point
struct Shape
decompile shape_init
cursor "a1"
key Y
answer "struct Shape *a1"
pseudocode plain
graph
graph-click node 0
close-window "Pseudocode-A"
