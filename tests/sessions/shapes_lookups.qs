# The lookups on a numeric constant: "Which structs have this size?" and "Which structs have
# this offset?". Unions are never listed; numbers above 0x1000000 are no size or offset.
open tests/fixtures/shapes.qdb
decompile sizes
cursor "16"
popup
# size 16: the four structures of that size, not the union U16; the pick opens the Structures
# window at the structure's start
answer pick 2
popup "Which structs have this size?"
show "Structures"
# size 0: the empty structure
focus "Pseudocode-A"
cursor "0);"
answer cancel
popup "Which structs have this size?"
# offset 0: every structure with a member at 0, embedded first members included; G6 (first
# member at 2) and the empty one are not listed
popup "Which structs have this offset?"
# offset 12: the member's dotted path, looking into embedded structures, and its type; Outer
# is 12 bytes long, so 12 is not inside it. The pick opens the window at that offset.
cursor "12"
answer pick 2
popup "Which structs have this offset?"
show "Structures"
focus "Pseudocode-A"
# the largest number offered, and the first one that is not
cursor "0x1000000"
popup
cursor "0x1000001"
popup
# from a script: the message, the chooser, status 0
idc structs_of_size 16
