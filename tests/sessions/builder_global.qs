# Scanning a global object: every function that references it is detected at offset 0, the
# jump puts the cursor on its use, and finalizing from the global types it and the other
# scanned globals, not the locals.
open tests/fixtures/builder/builder.qdb
decompile use_global
cursor "g_obj"
popup
key S
popup "open structure builder"
show
# use_global itself first, then other_user: the cursor stands on its reference to g_obj
key X
pseudocode
focus "new structure"
key X
pseudocode
focus "Pseudocode-A"
cursor "g_obj"
answer yes
popup "finalize structure"
# g_obj now points to the new structure
decompile use_global
# the builder is empty again
focus "new structure"
show
# A function name under the cursor is no target.
decompile obj_init
cursor "obj_set"
popup
key S
