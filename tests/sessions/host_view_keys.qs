# The pseudocode view's own keys on the imported sample program: Y types a variable or gives the
# function its prototype, N renames a variable; `declare` adds local types, and a structure
# definition also becomes a structure of the structure list.
plugin off
open sample/dispatch_demo.elf
declare "typedef int count_t; struct point { int x; int y; };"
structs
types
type point
decompile _ZN4fiveC1Ev
pseudocode plain
# Y on the function header: the prototype, with the argument as a pointer to the new structure.
cursor "five::five"
answer "void __cdecl _ZN4fiveC1Ev(point *a1)"
key Y
pseudocode plain
func _ZN4fiveC1Ev
# Y on a variable: the type alone is enough.
cursor "a1"
answer "count_t *"
key Y
# N renames it.
cursor "a1"
answer "object"
key N
pseudocode plain
# The argument's type went into the prototype.
func _ZN4fiveC1Ev
# A type the variable cannot hold, a garbled declaration and a name that is no identifier
# change nothing.
cursor "object"
answer "struct point object"
key Y
cursor "object"
answer "point *("
key Y
cursor "object"
answer "two words"
key N
# Cancelled: nothing is changed, the key is still the view's.
cursor "object"
answer cancel
key N
pseudocode plain
# Elsewhere than on a variable or the header the keys are left to others.
cursor "off_804A160"
key N
# A bad declaration ends the session with a clear error, the database as it was.
declare "struct broken { int a; "
