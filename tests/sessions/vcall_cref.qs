# "Add virtual call cref" on a virtual call in main of the imported sample program: the call
# instruction gets the slot's function as its target (the processor module adds the code
# reference) and a "calls" line in its comment; the IDC function reset_alt_calls removes the
# records again. "Show VT" lists the table of the called member.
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
# v5 = four::f2 through the table, called at 0x80490C0.
cursor "_ZN4four2f2Ev"
popup
xrefs _ZN4four2f2Ev
comment 0x80490C0
popup "Add virtual call cref"
xrefs _ZN4four2f2Ev
comment 0x80490C0
netnode "$ vmm functions"
# Recording it again appends one more line.
popup "Add virtual call cref"
comment 0x80490C0
# The table of the called member; picking a row opens that function.
answer pick 4
popup "Show VT"
pseudocode
# No record points to four::f1: nothing changes.
idc reset_alt_calls 0x80492B0
netnode "$ vmm functions"
idc reset_alt_calls 0x80492C0
netnode "$ vmm functions"
xrefs _ZN4four2f2Ev
