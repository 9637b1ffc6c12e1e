# The shell itself: every command with a missing, a valid and a surplus argument. Each bad form
# fails with the command's usage through expect-error, and the session goes on. Numbers out
# of range, and lookups of what is not there, are shown beside them.
#
# Commands that write files (save, graph-export) are given a path that cannot be written, so
# the session leaves no file behind.
#
# The session's own commands.
expect-error "missing arguments; usage: expect-error"
expect-error
expect-error "too many arguments; usage: expect-error"
expect-error "one" "two"
expect-error "unknown command 'frobnicate'"
frobnicate
expect-error "unterminated string"
expect-error "no end
expect-error "unknown escape in string"
answer "\q"
expect-error "a string cannot hold a NUL byte"
answer "\x00"
expect-error "too many arguments; usage: help [COMMAND]"
help open save
expect-error "no command is named 'opne'"
help opne
help open
help
#
# The database and the plug-in.
expect-error "missing arguments; usage: plugin on|off|NAME"
plugin
expect-error "too many arguments; usage: plugin on|off|NAME"
plugin on off
plugin qhost_test_plugin
expect-error "missing arguments; usage: open PATH"
open
expect-error "too many arguments; usage: open PATH"
open sample/sample.qdb again
expect-error "sample: is a directory, not a database file"
open sample
expect-error "README.md: not a quillon database or 32-bit ELF file"
open README.md
open sample/sample.qdb
# A file that cannot be opened leaves the open database, its windows and the plug-in as they were.
decompile main
expect-error "tests/fixtures/bad_segment.qdb: segments[0].end: segment end must be above its start"
open tests/fixtures/bad_segment.qdb
windows
expect-error "too many arguments; usage: save [PATH]"
save a.qdb b.qdb
expect-error "/nonexistent/directory/x.qdb: cannot create a temporary file"
save /nonexistent/directory/x.qdb
expect-error "too many arguments; usage: reopen"
reopen now
reopen
expect-error "too many arguments; usage: run [ARG]"
run 1 2
expect-error "the argument 99999999999 is out of range (-2147483648 to 2147483647)"
run 99999999999
run -7
expect-error "missing arguments; usage: plugin-call init|term"
plugin-call
expect-error "too many arguments; usage: plugin-call init|term"
plugin-call init term
expect-error "unknown routine 'start'; usage: plugin-call init|term"
plugin-call start
plugin-call term
plugin-call init
#
# Edits of structures and local types.
expect-error "missing arguments; usage: member-add STRUCT OFFSET NAME SIZE"
member-add Point 8 z
expect-error "too many arguments; usage: member-add STRUCT OFFSET NAME SIZE"
member-add Point 8 z 4 5
expect-error "the offset 0x100000000 is out of range (0 to 0xFFFFFFFF)"
member-add Point 0x100000000 z 4
expect-error "the size 65537 is out of range (1 to 65536)"
member-add Point 8 z 65537
member-add Point 8 z 4
# The highest offset asks the kernel for the end of the structure: the note says where it went.
member-add Point 0xFFFFFFFF w 2
expect-error "missing arguments; usage: member-offset STRUCT OFFSET TARGET BASE-STRUCT"
member-offset Point 0 0x401000
expect-error "too many arguments; usage: member-offset STRUCT OFFSET TARGET BASE-STRUCT"
member-offset Point 0 0x401000 Shape 4
member-offset Point 0 0x401000 Shape
expect-error "missing arguments; usage: member-rename STRUCT OFFSET NAME"
member-rename Point 8
expect-error "too many arguments; usage: member-rename STRUCT OFFSET NAME"
member-rename Point 8 depth 1
member-rename Point 8 depth
expect-error "missing arguments; usage: frame-member-add FUNC OFFSET NAME SIZE"
frame-member-add main 0 saved
expect-error "too many arguments; usage: frame-member-add FUNC OFFSET NAME SIZE"
frame-member-add main 0 saved 4 4
frame-member-add main 0 saved 4
expect-error "missing arguments; usage: declare \"C DECLARATIONS\""
declare
expect-error "too many arguments; usage: declare \"C DECLARATIONS\""
declare "struct Q { int a; };" "struct R { int b; };"
declare "struct Q { int a; };"
#
# The decompiler and its views.
expect-error "missing arguments; usage: decompiler on|off"
decompiler
expect-error "too many arguments; usage: decompiler on|off"
decompiler on off
expect-error "unknown option 'maybe'; usage: decompiler on|off"
decompiler maybe
decompiler on
expect-error "missing arguments; usage: decompile FUNC [new|lifted]"
decompile
expect-error "too many arguments; usage: decompile FUNC [new|lifted]"
decompile shape_init new again
expect-error "unknown option 'old'; usage: decompile FUNC [new|lifted]"
decompile shape_init old
decompile shape_init
expect-error "too many arguments; usage: decompile-all"
decompile-all now
decompile-all
expect-error "too many arguments; usage: pseudocode [plain|tags]"
pseudocode plain tags
expect-error "unknown option 'colours'; usage: pseudocode [plain|tags]"
pseudocode colours
pseudocode tags
#
# The scripted user: one grammar of strings for answers as for every command.
expect-error "missing arguments; usage: answer"
answer
expect-error "unexpected text after the string"
answer "one" "two"
expect-error "unexpected text after 'yes'"
answer yes please
answer "a \"quoted\" \x41nswer"
idc test_prompts 1
expect-error "missing arguments; usage: broadcast-answer CODE yes|no"
broadcast-answer 0xAAEE67C023967034
expect-error "too many arguments; usage: broadcast-answer CODE yes|no"
broadcast-answer 0xAAEE67C023967034 yes no
expect-error "the broadcast code 0x1AAEE67C023967034 is out of range"
broadcast-answer 0x1AAEE67C023967034 yes
broadcast-answer 0xAAEE67C023967034 yes
#
# Windows and viewers.
expect-error "too many arguments; usage: show [\"CAPTION\"] [plain|tags]"
show "Pseudocode-A" plain again
expect-error "one caption at most; usage: show [\"CAPTION\"] [plain|tags]"
show "Pseudocode-A" "Pseudocode-B"
show "Pseudocode-A" plain
expect-error "missing arguments; usage: focus \"CAPTION\""
focus
expect-error "too many arguments; usage: focus \"CAPTION\""
focus "Pseudocode-A" "Pseudocode-B"
focus "Pseudocode-A"
expect-error "too many arguments; usage: windows"
windows all
windows
expect-error "missing arguments; usage: cursor \"TEXT\" [N] | cursor LINE COL"
cursor
expect-error "too many arguments; usage: cursor \"TEXT\" [N] | cursor LINE COL"
cursor 2 4 6
expect-error "missing arguments; usage: cursor \"TEXT\" [N] | cursor LINE COL"
cursor 2
expect-error "the occurrence 99999999999 is out of range (1 to 2147483647)"
cursor "a1" 99999999999
expect-error "the column -1 is out of range (0 to 2147483647)"
cursor 2 -1
cursor "a1" 2
expect-error "missing arguments; usage: mouse \"TEXT\" [N] | mouse LINE COL"
mouse
expect-error "too many arguments; usage: mouse \"TEXT\" [N] | mouse LINE COL"
mouse "a1" 1 1
mouse 2 4
expect-error "missing arguments; usage: viewer-cursor LINE [COL]"
viewer-cursor
expect-error "too many arguments; usage: viewer-cursor LINE [COL]"
viewer-cursor 1 2 3
viewer-cursor 1
expect-error "missing arguments; usage: viewer-select FROM TO"
viewer-select 1
expect-error "too many arguments; usage: viewer-select FROM TO"
viewer-select 1 2 3
viewer-select 1 2
expect-error "missing arguments; usage: key K [shift] [alt] [ctrl]"
key
expect-error "too many arguments; usage: key K [shift] [alt] [ctrl]"
key Q shift alt ctrl shift
key Q shift
expect-error "too many arguments; usage: dblclick [shift] [alt] [ctrl]"
dblclick shift alt ctrl shift
dblclick
expect-error "too many arguments; usage: popup [\"LABEL\"]"
popup "one" "two"
popup
expect-error "too many arguments; usage: hint [LINE]"
hint 1 2
hint 2
expect-error "missing arguments; usage: close-window \"CAPTION\""
close-window
expect-error "too many arguments; usage: close-window \"CAPTION\""
close-window "Pseudocode-A" "Pseudocode-B"
close-window "Pseudocode-A"
#
# The host's registries, with the Structures window among them.
expect-error "missing arguments; usage: menu \"PATH\""
menu
expect-error "too many arguments; usage: menu \"PATH\""
menu "View/Open subviews/Structures" "again"
menu "View/Open subviews/Structures"
expect-error "missing arguments; usage: structs-cursor NAME OFFSET"
structs-cursor Point
expect-error "too many arguments; usage: structs-cursor NAME OFFSET"
structs-cursor Point 4 8
structs-cursor Point 4
expect-error "missing arguments; usage: structs-select NAME FROM TO"
structs-select Point 0
expect-error "too many arguments; usage: structs-select NAME FROM TO"
structs-select Point 0 4 8
structs-select Point 0 4
close-window "Structures"
expect-error "too many arguments; usage: menus"
menus all
menus
expect-error "missing arguments; usage: idc NAME [ARG...]"
idc
expect-error "number_lines takes 1 argument"
idc number_lines 1 2
expect-error "a long argument 0x100000000 is out of range (-2147483648 to 0xFFFFFFFF)"
idc number_lines 0x100000000
idc number_lines 0xFFFFFFFF
expect-error "missing arguments; usage: goto ADDR"
goto
expect-error "too many arguments; usage: goto ADDR"
goto main shape_init
expect-error "the address 0x100000000 is out of range (0 to 0xFFFFFFFF)"
goto 0x100000000
goto main
expect-error "too many arguments; usage: addons"
addons all
addons
#
# The graph viewer.
menu "View/Graphs/Test graph"
expect-error "too many arguments; usage: graph"
graph all
graph
expect-error "missing arguments; usage: graph-click node N | edge S D"
graph-click
expect-error "too many arguments; usage: graph-click node N | edge S D"
graph-click node 1 2
expect-error "unknown form 'nodes'; usage: graph-click node N"
graph-click nodes 1
graph-click node 1
expect-error "missing arguments; usage: graph-dblclick node N"
graph-dblclick node
expect-error "too many arguments; usage: graph-dblclick node N"
graph-dblclick background 1
graph-dblclick background
expect-error "missing arguments; usage: graph-hint node N | edge S D"
graph-hint node
expect-error "too many arguments; usage: graph-hint node N | edge S D"
graph-hint node 1 2 3
graph-hint node 2
expect-error "missing arguments; usage: graph-export FILE.gdl|.svg|.png"
graph-export
expect-error "too many arguments; usage: graph-export FILE.gdl|.svg|.png"
graph-export a.gdl b.gdl
expect-error "cannot write /nonexistent/graph.gdl"
graph-export /nonexistent/graph.gdl
expect-error "missing arguments; usage: graph-file FILE.gdl|.svg"
graph-file
expect-error "too many arguments; usage: graph-file FILE.gdl|.svg"
graph-file a.gdl b.gdl
expect-error "graph-file reads a .gdl or .svg file"
graph-file README.md
expect-error "missing arguments; usage: graph-group create N..."
graph-group create
expect-error "too many arguments; usage: graph-group create N..."
graph-group delete 1 2
graph-group create 1 2
close-window "Test graph"
#
# Looking into the database; a lookup of what is not there is a result, not an error.
expect-error "missing arguments; usage: struct NAME"
struct
expect-error "too many arguments; usage: struct NAME"
struct Point Shape
struct Point
struct Nowhere
expect-error "too many arguments; usage: structs"
structs all
structs
expect-error "missing arguments; usage: type NAME"
type
expect-error "too many arguments; usage: type NAME"
type Q R
type Q
type Nowhere
expect-error "too many arguments; usage: types"
types all
types
expect-error "missing arguments; usage: func NAME|ADDR"
func
expect-error "too many arguments; usage: func NAME|ADDR"
func main shape_init
func shape_init
func nowhere
func 0x10
expect-error "too many arguments; usage: funcs"
funcs all
funcs
expect-error "too many arguments; usage: names"
names all
names
expect-error "missing arguments; usage: comment ADDR"
comment
expect-error "too many arguments; usage: comment ADDR"
comment main main
comment main
comment nowhere
expect-error "missing arguments; usage: xrefs ADDR"
xrefs
expect-error "too many arguments; usage: xrefs ADDR"
xrefs main main
xrefs shape_init
xrefs nowhere
expect-error "missing arguments; usage: netnode \"NAME\""
netnode
expect-error "too many arguments; usage: netnode \"NAME\""
netnode "a" "b"
netnode "$ nowhere"
#
# Closing last.
expect-error "too many arguments; usage: close"
close now
close
