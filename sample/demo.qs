# The quillon demo: the sample database opened with the plug-in loaded, and what the plug-in
# adds. Run it with ./scripts/demo.sh.
#
# Layout: one section per feature, each starting with a "# ---" line that names it. The first
# section opens the database; later sections work on it and leave it open. Add a feature by
# appending a section at the end.

# --- The sample database and the plug-in ---------------------------------------------------
# Opening the database loads the plug-in: its banner says the decompiler was found.
open sample/sample.qdb
structs
funcs
struct Shape
# What the plug-in registered with the host: its IDC function and its add-on record.
addons
idc reset_alt_calls 0x401000

# --- A pseudocode view and its popup -------------------------------------------------------
# The popup offers what fits the item under the cursor: prototype edits on the header, the
# argument edit on an argument, the jump to a structure everywhere.
decompile shape_init
cursor "shape_init"
popup
cursor "a3"
popup
# With Shift held the plug-in leaves the key to the host.
key A shift

# --- The Structures window -----------------------------------------------------------------
# The plug-in adds its items to the window's popup when the window is shown.
menu "View/Open subviews/Structures"
structs-cursor Shape 0
popup
close-window "Structures"

# --- Zero conversion -----------------------------------------------------------------------
# The register the compiler keeps at 0 is shown as the constant where it is passed; the
# variable is marked "POSSIBLE ZERO" and every replaced reading is reported.
decompile shape_reset

# --- Recast item ---------------------------------------------------------------------------
# A variable assigned a cast takes the type of what is cast, and its uses read as members.
decompile shape_copy_id
cursor "v2 ="
popup
key R
pseudocode
# A member read through a cast takes the cast's type in its structure.
decompile shape_half_width
cursor "width" 2
popup "recast item"
struct Shape
pseudocode

# --- Prototype edits -----------------------------------------------------------------------
# Removing an argument, then the return value, rewrites the prototype with explicit locations
# (__usercall) and decompiles again. R on the header changes the prototype but leaves the key
# to the host.
decompile shape_init
cursor "a3"
key A
cursor "shape_init"
key R
pseudocode
func shape_init
# Converting keeps every argument where its convention put it.
decompile shape_perimeter
cursor "shape_perimeter"
popup "Convert to __usercall"
func shape_perimeter

# --- The sample program as a real binary ---------------------------------------------------
# dispatch_demo, compiled for 32-bit x86, imported from its ELF file: functions (with the PLT
# thunks), names shown demangled beside the mangled ones, and main decompiled from its
# pseudocode, calls through the virtual tables still raw pointer arithmetic.
open sample/dispatch_demo.elf
funcs
decompile main
pseudocode plain

# --- Virtual tables and virtual calls ------------------------------------------------------
# The imported sample program: the user declares the structure five as its constructors lay it
# out and types main's object as five * with Y. "Add VT" asks for the table (its slots start
# after the offset-to-top and typeinfo words of _ZTV4five), builds five_VT from the slots and
# points five's first member at it: main's calls through the table now name the functions in
# the slots.
open sample/dispatch_demo.elf
declare "struct five { int vfptr; int n; char inner_one[8]; char inner_two[8]; char spaces[80]; int x3; int y3; int x4; int y4; char marks[80]; int z4; };"
decompile main
cursor "v3"
answer "five *"
key Y
menu "View/Open subviews/Structures"
structs-cursor five 0
answer addr 0x804A160
popup "Add VT"
struct five_VT
struct five
decompile main
# J on a called member goes through the table to the function in the slot.
cursor "_ZN4four2f1Ev"
key J
pseudocode
# The call of four::f2 gets it as its target: the processor module adds the code reference,
# and the call's comment says so; reset_alt_calls takes the record back.
decompile main
cursor "_ZN4four2f2Ev"
popup
popup "Add virtual call cref"
xrefs _ZN4four2f2Ev
comment 0x80490C0
answer pick 5
popup "Show VT"
idc reset_alt_calls 0x80492C0
xrefs _ZN4four2f2Ev

# --- The structure builder -----------------------------------------------------------------
# S on the object the constructor of three works on collects its accesses into the builder;
# "new structure" shows the fields found, "finalize structure" makes the type after the user
# confirms its declaration, and a1 then reads through it.
open sample/dispatch_demo.elf
decompile _ZN5threeC1Ev
cursor "a1)"
key S
popup "open structure builder"
show
focus "Pseudocode-A"
cursor "a1)"
answer yes
popup "finalize structure"
pseudocode

# --- Shapes and lookups --------------------------------------------------------------------
# T on main's object: the structures in which every offset it is read at starts a member. With
# the class five declared, it is offered, and picking it types the object.
open sample/dispatch_demo.elf
declare "struct five { int vfptr; int n; char inner_one[8]; char inner_two[8]; char spaces[80]; int x3; int y3; int x4; int y4; char marks[80]; int z4; };"
decompile main
cursor "v3"
answer pick 2
key T
pseudocode
# On a number: the structures of that size.
cursor "0xCCu"
popup
answer cancel
popup "Which structs have this size?"

# --- Classes from RTTI and the Classes view ------------------------------------------------
# One command reads the program's run-time type information: every class gets its structure,
# its virtual table's structure and a record in the class store, shown by the Classes view.
open sample/dispatch_demo.elf
menu "Edit/Structs/Classes from RTTI"
structs
struct derived
menu "View/Open subviews/Classes"
show "Classes" plain
