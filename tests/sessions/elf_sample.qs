# The sample program as a real binary: the importer turns the ELF executable into a database
# (functions, thunks, names, virtual tables), and main decompiles from its pseudocode.
open sample/dispatch_demo.elf
funcs
names
func main
# the table of five: the constructor stores the address of its first slot
xrefs 0x804A160
decompile main
pseudocode plain
