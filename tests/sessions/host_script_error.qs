# An answer that does not fit the dialog is a mistake of the script: the dialog is cancelled
# and the session stops at that line with a non-zero status.
plugin qhost_test_plugin
open sample/dispatch_demo.elf
answer pick 3
idc test_prompts 1
funcs
