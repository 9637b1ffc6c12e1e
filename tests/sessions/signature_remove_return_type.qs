# "Remove return type": on the function header, key R or the popup item makes the prototype
# return nothing (with explicit locations) and decompiles again. The key stays with the host
# (not consumed) even though the prototype changed.
open sample/sample.qdb
decompile shape_area
cursor "shape_area"
popup
key R
pseudocode
func shape_area
# off the header the item is not offered and R on an expression without a cast does nothing
decompile shape_perimeter
cursor "2 *"
popup
key R
func shape_perimeter
# on the imported program, through the popup
open sample/dispatch_demo.elf
decompile _ZN3one2f1Ev
cursor "one::f1"
popup "Remove return type"
pseudocode
func _ZN3one2f1Ev
