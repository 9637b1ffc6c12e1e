# The plug-in follows the database: init when one opens, term and unload when it closes,
# init again when one opens. What term forgets to remove the host removes. The add-on record
# stays listed after the plug-in is gone.
plugin qhost_test_plugin
open sample/dispatch_demo.elf
run 5
menus
idc leak_menu_item 0
close
addons
menus
open sample/dispatch_demo.elf
reopen
plugin off
reopen
menus
