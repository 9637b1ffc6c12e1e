# Inspection commands on the sample program, and a command with a missing argument, which
# fails with its usage while the session goes on.
plugin off
open sample/dispatch_demo.elf
func main
func _ZN3one2f1Ev
comment main
xrefs _ZN3oneC1Ev
netnode "$ classes"
goto main
goto 0x8049250
windows
expect-error "missing arguments; usage: struct NAME"
struct
