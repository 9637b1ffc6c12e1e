# The "new structure" view's keys on a small fixture: nesting, toggling candidates, arrays,
# the master offset, changing a type, packing a nested run, the popup, hints and closing.
open tests/fixtures/builder/builder.qdb
decompile obj_wide
cursor "a1 ="
# An empty builder opens an empty view, where no editing key applies.
popup "open structure builder"
show
key Plus
key Minus
key Delete
key P
key R
key Y
key KeypadMultiply
key Escape
windows
# obj_wide writes dwords at 0, 4, 8, 12, 16 (indexed) and 32, and a byte at 2.
focus "Pseudocode-A"
key S
popup "open structure builder"
show
hint 3
# "+" nests the field under the cursor and every field after it; with shift only that one.
viewer-cursor 3
key Plus
key Plus shift
show
# "-" is refused while any affected field is at level 0.
viewer-cursor 0
key Minus
viewer-cursor 3
key Minus shift
show
# Delete disables the candidate, twice enables it again.
viewer-cursor 1
key Delete
show
key Delete
show
# R marks and unmarks an array; keypad * moves the master offset (shown in the error colour).
viewer-cursor 2
key R
key KeypadMultiply
show
key R
show
# Y asks for the type: cancel changes nothing, a text that does not parse is asked again
# with the same default, the semicolon is added when missing.
viewer-cursor 2
answer cancel
key Y
answer "int x y"
answer "unsigned __int8 b;"
key Y
# a bare type needs no name
answer "char *"
key Y
show
answer "int count"
key Y
show
# P packs the run of fields at the cursor's level into a substructure, after the user
# confirms its declaration; a cancel leaves the run as it was.
viewer-cursor 4
answer cancel
key P
show
types
answer yes
key P
show
struct struct_dummy_0
popup
key Escape
windows
