# The structure builder on the sample program, as a user recovers class three: scan `this`
# in its constructor, continue in the constructors it calls for its embedded objects (the
# scan there moves the master offset to where each embedded object lies), review the fields,
# pack the embedded objects into structures of their own, mark the spaces array, finalize.
open sample/dispatch_demo.elf
decompile _ZN5threeC1Ev
cursor "a1)"
popup
key S
popup "open structure builder"
show
# X opens the first detected function: the table's first virtual function, which does not
# use the object.
key X
pseudocode
focus "new structure"
# The list shows the rest; the user picks one's constructor, which was passed a1 + 8.
answer pick 5
popup "show function list"
cursor "a1 ="
answer yes
key S
# ...and two's constructor, passed a1 + 16 last.
focus "new structure"
answer pick 8
popup "show function list"
cursor "a1)"
answer yes
key S
focus "new structure"
show
# Where the pointer was only passed on, _BYTE competes with the table pointer: disable it.
viewer-cursor 0
key Delete
viewer-cursor 2
key Delete
viewer-cursor 6
key Delete
show
hint 7
# one's object at 8 (its table and n) becomes a structure of its own: nest 8 and the fields
# after it, take 16 and the rest back out, pack the run 8, 12.
viewer-cursor 2
key Plus
viewer-cursor 6
key Minus
show
viewer-cursor 2
answer yes
key P
show
# two's object at 16 likewise, on its own; the spaces at 24 are an array.
viewer-cursor 3
key Plus shift
answer yes
key P
viewer-cursor 5
key R
show
# Finalize from the constructor's a1: the structure is laid out from offset 0 whatever the
# master offset, and every scanned function's variable gets its type. (The list opened the
# picked functions in the first window, which now shows two's constructor.)
focus "Pseudocode-A"
decompile _ZN5threeC1Ev
cursor "a1)"
answer yes
popup "finalize structure"
types
struct struct_a1_0
decompile _ZN5threeC1Ev
decompile _ZN3oneC1Ev
decompile _ZN3twoC1Ev
# The structures and the variables' types are in the database.
save tests/sessions/builder_sample.saved.qdb
open tests/sessions/builder_sample.saved.qdb
structs
struct struct_a1_0
decompile _ZN5threeC1Ev
decompile _ZN3oneC1Ev
decompile _ZN3twoC1Ev
