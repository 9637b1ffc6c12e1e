# "Add VT" in the Structures window, on the class structure five of the imported sample program.
# The user declares five as its constructors and main use it (a table pointer first, 0xCC bytes)
# and types main's object as a pointer to it.
open sample/dispatch_demo.elf
declare "struct five { int vfptr; int n; char inner_one[8]; char inner_two[8]; char spaces[80]; int x3; int y3; int x4; int y4; char marks[80]; int z4; };"
decompile main
cursor "v3"
answer "five *"
key Y
pseudocode plain
struct five
menu "View/Open subviews/Structures"
structs-cursor five 0
popup
# There is no label five_VT_, so the table's address is asked for. Cancelling changes nothing.
answer cancel
popup "Add VT"
# _ZTV4five starts with the offset-to-top word (0) and the typeinfo pointer: no function there,
# so no table structure is built and the class keeps its first member as it was.
answer addr _ZTV4five
popup "Add VT"
structs
struct five
# The slots start after those two words; the next table's label (_ZTV7derived) ends the table.
answer addr 0x804A160
popup "Add VT"
structs
struct five_VT
struct five
types
# The virtual calls in main now read as calls of the table's members.
decompile main
