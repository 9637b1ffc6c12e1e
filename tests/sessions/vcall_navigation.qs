# Following virtual calls in main of the imported sample program: key J and double click go
# through the table to the function in the slot; the popup item follows the table only for a
# called member and, unlike J, also opens the structure of a plain variable.
open sample/dispatch_demo.elf
# The class five as its constructors and main use it, and its table built by "Add VT".
declare "struct five { int vfptr; int n; char inner_one[8]; char inner_two[8]; char spaces[80]; int x3; int y3; int x4; int y4; char marks[80]; int z4; };"
menu "View/Open subviews/Structures"
structs-cursor five 0
answer addr 0x804A160
popup "Add VT"
decompile main
# main's object is a five: typed with Y in the pseudocode view.
cursor "v3"
answer "five *"
key Y
# J on the member called in `v4 = ...`: the slot at offset 8 holds four::f1.
cursor "_ZN4four2f1Ev"
key J
pseudocode
# Double click on the member of the last call of five: five::~five, the deleting destructor.
decompile main
mouse "_ZN4fiveD0Ev"
dblclick
pseudocode
# With a modifier held, J is left to the host.
decompile main
cursor "_ZN4four2f3Ev"
key J shift
# The popup on a called member follows the table too.
popup
popup "Jump to struct or virtual call"
pseudocode
# J on the member VT of five: five has no table address, so the Structures window opens at it.
decompile main
cursor "VT"
key J
windows
# J on the plain variable v3 does nothing; the popup item opens its structure.
focus "Pseudocode-A"
cursor "v3" 3
key J
popup "Jump to struct or virtual call"
windows
show "Structures"
