# The demo: the sample database with the plug-in loaded, what is in it, and what the plug-in
# adds to the host (menu items, IDC functions, the add-on record).
open sample/sample.qdb
structs
funcs
names
struct Shape
types
menus
addons
menu "View/Open subviews/Structures"
show
