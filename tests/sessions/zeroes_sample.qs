# Zero conversion as a user meets it: decompiling a function whose compiled code keeps 0 in a
# register shows the constant where the register is passed, marks the variable "POSSIBLE ZERO"
# and reports every replaced reading; the assignment and the returned value stay as written.
open sample/sample.qdb
decompile shape_reset
# the constants passed are number nodes of the tree, as their colour tags show
pseudocode tags
# decompiling it again: the readings are reported again, the mark is not doubled
decompile shape_reset
# a function without such a variable is left as it is, and nothing is reported
decompile shape_init
