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
