# The structure builder's scan on a small fixture: the check mode decides what the popup
# offers, the scan follows copies, notes the callees and the stored table, and the function
# list takes the user from one detected function to the next, where the scan asks about the
# master offset.
open tests/fixtures/builder/builder.qdb
decompile obj_init
cursor "a1 ="
popup
# a1 is stored at 0, copied into v1 (same type) and, plus 16, into v2; obj_set gets a1 + 8
# as its first of two arguments, obj_count a1 as its first of two.
key S
popup "open structure builder"
show
popup
# The chooser lists the detected functions not visited yet; a cancel visits none.
answer cancel
popup "show function list"
# X takes the user to them in address order: obj_init itself was scanned, but not reached
# through the list.
key X
windows
focus "new structure"
key X
# obj_set was passed a1 + 8: the scan offers to move the master offset there.
cursor "a1 ="
answer yes
key S
focus "new structure"
key X
# obj_count was passed a1, so it was recorded at 0; answering no keeps the master offset (8)
# and records obj_count at 8 instead.
cursor "a1 +"
answer no
key S
focus "new structure"
show
# A virtual function of the table: no argument record, so no argument report. Cancelling the
# question scans nothing.
key X
cursor "a1 +"
answer cancel
key S
focus "new structure"
show
popup
# Only obj_free is left unvisited; picking it in the list opens it in the current window.
answer pick 1
popup "show function list"
windows
focus "new structure"
popup
key X
# The list is still offered while functions were detected, but has no rows: nothing happens.
popup "show function list"
