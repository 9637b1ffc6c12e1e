# "recognize shape" (T): a1 and its copy v1 are dereferenced at 0, 4 and 12. Listed: L4
# (members at 0, 4, 8, 12) and LNested (12 is the start of its embedded Inner's f); not L16 (one
# member over 0..16), L12 (12 is past its end), nor the union U16 of the same size.
open tests/fixtures/shapes.qdb
decompile use_obj
cursor "a1" 2
key T
# the chooser again, picking LNested: a1 becomes a pointer to it and reads through its fields
cursor "a1" 2
answer pick 3
popup "recognize shape"
pseudocode
# a variable never dereferenced has no shape: only "<create new>", and cancelling changes nothing
decompile unused_arg
cursor "a1"
key T
pseudocode
# "<create new>": a structure of a1's own dereferences, named after it; cancelling the
# declaration creates nothing, confirming it types a1 as a pointer to the new structure (on a
# fresh copy of the database)
open tests/fixtures/shapes.qdb
decompile use_obj
cursor "a1" 2
answer pick 1
answer cancel
key T
structs
cursor "a1" 2
answer pick 1
answer yes
key T
pseudocode
type struct_a1_0
