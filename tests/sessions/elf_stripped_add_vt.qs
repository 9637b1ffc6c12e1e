# "Add VT" on a virtual table of a stripped position-independent program, found as a stripped
# program's tables are: by the reference from the constructor that stores it. The same steps on
# the build with symbols first: both give duck a table structure of the same five slots.
open tests/loader/programs/zoo.elf
# duck's constructor computes its table's address from the GOT pointer the pc thunk loads.
func 0x1510
xrefs 0x3D18
declare "struct duck { int vfptr; int age; int vfptr2; int fins; };"
menu "View/Open subviews/Structures"
structs-cursor duck 0
answer addr 0x3D18
popup "Add VT"
struct duck_VT
struct duck
close
# Stripped: the constructor and the table's slots are functions found without a symbol.
open tests/loader/programs/zoo_stripped.elf
func 0x1510
xrefs 0x3D18
func 0x1780
declare "struct duck { int vfptr; int age; int vfptr2; int fins; };"
menu "View/Open subviews/Structures"
structs-cursor duck 0
answer addr 0x3D18
popup "Add VT"
struct duck_VT
struct duck
