# "Convert to __usercall": on the function header the popup item gives the prototype explicit
# locations for every argument and the return value, keeping them where the convention had
# them, and decompiles again. Converting what is already explicit applies the same prototype.
open sample/dispatch_demo.elf
decompile _ZN7derived4showEv
cursor "derived::show"
popup
popup "Convert to __usercall"
pseudocode
func _ZN7derived4showEv
cursor "derived::show"
popup "Convert to __usercall"
func _ZN7derived4showEv
# only the header offers it
cursor "printf"
popup
# on the sample database: a function of three arguments
open sample/sample.qdb
decompile shape_init
cursor "shape_init"
popup "Convert to __usercall"
func shape_init
