# "Classes from RTTI" on the stripped build of the sample program: no symbol names a table or
# a typeinfo object, yet the same classes, tables and functions are found, from the typeinfo
# objects' own table pointers and the mangled names they point to; the constructors main hands
# its allocations to are found without their names, and size five and derived.
open sample/dispatch_demo_stripped.elf
menu "Edit/Structs/Classes from RTTI"
structs
struct three
struct three_VT
struct five
struct derived
