# Keys, popup items and the double click of a pseudocode view. With a modifier held no key is
# taken; A, J and R act on what is under the cursor; S and T are not taken yet, nor is any
# other key. R on the header removes the return type and still leaves the key to the host.
open sample/sample.qdb
decompile shape_init
cursor "a3"
key A shift
popup
key A
pseudocode
cursor "shape_init"
popup
key R
pseudocode
key S
key T
key Q
# A member access: J and a double click go to the member; R recasts the member.
decompile shape_half_width
cursor "width" 2
key J shift
key J
focus "Pseudocode-A"
mouse "width" 2
dblclick shift
focus "Pseudocode-A"
cursor "width" 2
popup
key R
pseudocode
struct Shape
