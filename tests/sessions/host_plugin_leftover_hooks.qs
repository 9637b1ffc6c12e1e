# Hooks the plug-in's term forgets are removed when the host unloads it, like its menu items
# and IDC functions: the database and user interface events that follow find no callback in
# the unmapped module.
plugin qhost_test_plugin
open sample/dispatch_demo.elf
idc leak_hooks 0
idc make_structs 0
close
plugin off
open sample/dispatch_demo.elf
menu "View/Open subviews/Structures"
frame-member-add main 0 local 4
