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
