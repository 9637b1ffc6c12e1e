# The Classes view over the sample program. five gets its table structure with "Add VT" and
# becomes a class from the Structures window; "Import from Structures" then reads its table
# and the constructors and destructors that store it.
open sample/dispatch_demo.elf
declare "struct five { int vfptr; int n; char rest[196]; };"
menu "View/Open subviews/Structures"
structs-cursor five 0
answer addr 0x804A160
popup "Add VT"
popup "Add to classes"
# a second time adds no second entry
popup "Add to classes"
netnode "$ classes"
netnode "five"
menu "View/Open subviews/Classes"
show
popup
popup "Import from Structures"
show
netnode "five"
# opening it again brings the open view to the front
close-window "Structures"
menu "View/Open subviews/Classes"
windows
hint 0
hint 4
# Enter: the class line opens the structure, a function line its pseudocode (with shift: the
# disassembly), the table line nothing
viewer-cursor 0
key Enter
windows
focus "Classes"
viewer-cursor 4
key Enter
windows
focus "Classes"
key Enter shift
viewer-cursor 1
key Enter
# N and Y on a function line; N elsewhere is left to the host
viewer-cursor 0
key N
viewer-cursor 4
answer "bad name!"
answer "four_f1"
key N
answer "int f(five *self, int n)"
key Y
func four_f1
show
# a declaration that does not parse brings the prompt back with the first default; cancel
# ends it with nothing changed
viewer-cursor 2
answer "void __thiscall d(void *this"
key Y
# the popup on a function line, without and with a selection
popup
viewer-select 2 5
popup
# the selection left the cursor on four::f2, which gets a prototype; over the selection its
# first argument becomes five *, four_f1 has it already, the destructors' trivial guesses are
# not enough, and the table line is passed over
answer "void __thiscall d(void *self)"
key Y
viewer-select 1 5
popup "Set first argument type"
show
# Delete drops a function from its class and stores the record at once
viewer-cursor 7
key Delete
show
netnode "five"
viewer-cursor 1
key Delete
# the constructor search finds the constructor again, through its store of the table address
popup "add constructor / destructor"
show
# the functions taking five: four_f1 and four::f2; the pick opens four::f2
answer pick 2
popup "Scan for class functions"
windows
focus "Classes"
key Escape
windows
