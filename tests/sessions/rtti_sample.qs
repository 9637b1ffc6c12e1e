# "Classes from RTTI" on the sample program: its eight classes from their typeinfo objects,
# a table structure per virtual table bound to its address point, the class structures' table
# pointers typed with them, and the class store with each class's table, the functions its
# table defines and its parents (derived has two bases, offset at 8 and base at 0). The classes
# main allocates (five, derived) are as long as their operator new calls ask; three, never
# allocated, is left open.
open sample/dispatch_demo.elf
menu "Edit/Structs/Classes from RTTI"
structs
struct three
struct three_VT
struct five
struct derived
menu "View/Open subviews/Classes"
show "Classes" plain
# a second run finds the same and changes nothing
menu "Edit/Structs/Classes from RTTI"
structs
show "Classes" plain
# the classes are kept in the database
save /tmp/quillon_rtti_sample.qdb
open /tmp/quillon_rtti_sample.qdb
menu "View/Open subviews/Classes"
show "Classes" plain
