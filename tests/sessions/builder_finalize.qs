# "finalize structure": the declaration dialog, its cancel, an edited declaration, a name
# that cannot be stored, and the numbering of the names a base name gives.
open tests/fixtures/builder/builder.qdb
decompile obj_count
cursor "a1 +"
key S
# Cancel creates nothing and keeps the builder.
answer cancel
popup "finalize structure"
types
structs
pseudocode
popup "open structure builder"
show
# A declaration that does not parse, then one whose name is taken, are asked again with what
# the user typed; the user's own name is the one created.
declare "struct taken { int x; };"
answer "struct oops { int a };"
answer "struct taken { char c[4]; int n; };"
answer "struct counter { char c[4]; int n; };"
focus "Pseudocode-A"
popup "finalize structure"
types
pseudocode
# The builder is empty again.
focus "new structure"
show
# Two structures from variables of one name: struct_a1_0, then struct_a1_1.
decompile obj_free
cursor "a1 +"
key S
answer yes
popup "finalize structure"
decompile obj_draw
cursor "a1 +"
key S
answer yes
popup "finalize structure"
types
pseudocode
# Nothing to finalize: with an empty builder there is no dialog.
decompile obj_set
cursor "a1 ="
popup "finalize structure"
