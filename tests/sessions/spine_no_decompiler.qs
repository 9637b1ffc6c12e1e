# Without the decompiler the plug-in stays silent, registers nothing and asks to be skipped;
# with it back, the next load attaches as usual.
decompiler off
open sample/sample.qdb
menus
addons
decompiler on
reopen
addons
