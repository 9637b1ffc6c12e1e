funcs
names
structs
struct Shape
func main
xrefs 0x403000
decompile main
pseudocode
cursor "v0"
key N
answer "obj"
key N
popup
dblclick
show
windows
