# The structure references index goes stale when a member of an ordinary structure is created
# or changed; renaming a member, or adding one to a function's frame, leaves it current.
open sample/sample.qdb
plugin-state
member-rename Shape 4 ident
plugin-state
frame-member-add main 0 saved 4
plugin-state
member-add Point 8 z 4
plugin-state
# A fresh load of the module starts with a current index.
reopen
plugin-state
