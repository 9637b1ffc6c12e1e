# The Structures window's shape commands: "Which struct matches here?", "Extract object" and
# "Unpack object".
open tests/fixtures/shapes.qdb
menu "View/Open subviews/Structures"
# S's members at 8 (4 bytes) and 12 (2 bytes) make a run of 6 bytes: M6 has the same layout, G6
# matches because its first member starts at 2 (nothing to compare there), N6 does not
structs-select S 8 12
answer pick 2
popup "Which struct matches here?"
windows
# a union is refused with its message
structs-select U16 0 0
popup "Which struct matches here?"
popup "Extract object"
# Thing_obj_1's b and c (4..8) become one member of a new structure placed right after it. The
# base name drops "_obj_1"; Thing_obj_1 itself and the label Thing_obj_2 are taken, so the new
# one is Thing_obj_3.
structs-select Thing_obj_1 4 8
popup "Extract object"
structs
struct Thing_obj_1
struct Thing_obj_3
# at the new member's start: b and c are back, at their old offsets
structs-cursor Thing_obj_1 4
popup "Unpack object"
struct Thing_obj_1
# a member that is no structure cannot be unpacked
structs-cursor Thing_obj_1 0
popup "Unpack object"
