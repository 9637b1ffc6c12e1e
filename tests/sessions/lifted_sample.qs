# Decompiling from the instructions. The sample's side file gives three's constructor a
# source; "lifted" reads the code instead, with the same statements (gcc's inlined memset
# included). A function without a source is lifted anyway, and the plug-in's menu works on
# lifted code as on any other.
open sample/dispatch_demo.elf
decompile _ZN5threeC1Ev
decompile _ZN5threeC1Ev lifted
decompile _ZN5threeC1Ev
decompile _init
decompile main lifted
cursor "v3" 2
popup
# The object new gives main: scanned, its structure finalized, the view retyped by it.
popup "scan variable"
cursor "v3" 2
popup "finalize structure"
pseudocode
