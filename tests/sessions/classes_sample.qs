# The classes of the sample program. one and two get their table structures with "Add VT";
# "Import from Structures" takes them as classes with the functions of their tables and the
# constructors and destructors that store the tables. one's functions get one * as their
# first argument; the classes come back with their functions and tables when the saved
# database is opened again.
open sample/dispatch_demo.elf
declare "struct one { int vfptr; int a; };"
declare "struct two { int vfptr; int a; int b; };"
menu "View/Open subviews/Structures"
structs-cursor one 0
answer addr 0x804A0FC
popup "Add VT"
structs-cursor two 0
answer addr 0x804A110
popup "Add VT"
struct one
close-window "Structures"
menu "View/Open subviews/Classes"
popup "Import from Structures"
show plain
# one's destructor and f1, and two's f1, are given prototypes whose first argument is still
# untyped
viewer-cursor 2
answer "void __thiscall one_dtor(void *self)"
key Y
viewer-cursor 4
answer "int __thiscall f1(void *self, int n)"
key Y
viewer-cursor 18
answer "int __thiscall f1(void *self)"
key Y
# a selection over both classes: each class's functions with a prototype take a pointer to
# their own class; the others are left (a trivial guess is not enough), and so are the class
# and table lines
viewer-select 2 18
popup "Set first argument type"
show plain
func _ZN3oneD1Ev
func _ZN3one2f1Ev
func _ZN3two2f1Ev
save tests/sessions/classes_sample.saved.qdb
reopen
menu "View/Open subviews/Classes"
show plain
netnode "$ classes"
# walking the lines with the arrow keys: up from the first line stays there, down from one's
# last function reaches two's class line, where Enter opens the structure two
key Up
viewer-cursor 13
key Down
key Enter
show "Structures" plain
