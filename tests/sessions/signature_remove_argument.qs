# "Remove this argument": on an argument in the function header, key A or the popup item drops
# it from the prototype, which is applied with explicit locations (__usercall) and the view is
# decompiled again.
open sample/sample.qdb
decompile shape_init
cursor "a3"
popup
key A
pseudocode
func shape_init
# with a modifier held the key is left to the host
cursor "a2"
key A shift
func shape_init
# on a local variable, or on an argument's use in the body, nothing is offered
decompile main
cursor "v0;"
popup
key A
decompile shape_init
cursor "= a2"
popup
key A
func shape_init
# the same on the imported program, through the popup: the destructor's object argument
open sample/dispatch_demo.elf
decompile _ZN3oneD1Ev
cursor "a1"
popup
popup "Remove this argument"
pseudocode
func _ZN3oneD1Ev
