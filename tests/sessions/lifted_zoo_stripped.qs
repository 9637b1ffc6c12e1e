# The plug-in on lifted code of a stripped position-independent C++ program (the stripped build
# of tests/loader/programs/zoo.cpp). main has no name; its inlined constructors store table
# addresses computed from the GOT base, which read as the tables they denote (&off_3D18).
open tests/loader/programs/zoo_stripped.elf
decompile 0x11C0
# The first duck new gives: scanned with its copy, the table stores building the tables'
# structures; the byte and dword guesses at offset 0 lose to the table pointer.
cursor "v2 = operator"
key S
popup "open structure builder"
show
viewer-cursor 0
key Delete
viewer-cursor 2
key Delete
show
focus "Pseudocode-A"
cursor "v2 = operator"
answer yes
popup "finalize structure"
structs
struct struct_v2_0
struct VT_00003D18
pseudocode
# A virtual call through the typed copy: the call's target recorded, then J goes to it
# (duck's legs, which returns 2).
cursor "sub_1660"
popup
popup "Add virtual call cref"
xrefs 0x1660
comment 0x12CB
cursor "sub_1660"
key J
pseudocode
# Every function decompiled, each lifted from its code, the plug-in's passes running on each;
# no variable of this program only ever holds 0, so zero conversion finds nothing to replace.
decompile-all
