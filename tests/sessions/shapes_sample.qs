# "recognize shape" on the object main allocates in the imported sample program: v3 is only
# read at offset 0 (its table pointer). With no structure in the database only "<create new>" is
# offered; once the class structure five exists it is offered, and picking it types v3.
open sample/dispatch_demo.elf
decompile main
cursor "v3"
key T
declare "struct five { int vfptr; int n; char inner_one[8]; char inner_two[8]; char spaces[80]; int x3; int y3; int x4; int y4; char marks[80]; int z4; };"
cursor "v3"
answer pick 2
key T
pseudocode
