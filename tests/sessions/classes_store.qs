# The class store lives in the database: an empty list shows an empty Classes view; classes
# added from the Structures window keep their order, and list and records come back when the
# saved database is opened again.
open sample/dispatch_demo.elf
declare "struct one { int vt; int n; };"
declare "struct two { int VTable; };"
menu "View/Open subviews/Classes"
show
popup
close-window "Classes"
menu "View/Open subviews/Structures"
structs-cursor two 0
popup "Add to classes"
structs-cursor one 4
popup "Add to classes"
netnode "$ classes"
netnode "two"
save tests/sessions/classes_store.saved.qdb
reopen
netnode "$ classes"
menu "View/Open subviews/Classes"
show
