# The backreferences are rebuilt before a function is converted only when they are out of
# date: a member created, deleted or changed in an ordinary structure makes them so, a
# rename or a member of a function's frame does not, and neither does opening the
# structures graph.
open tests/fixtures/containers.qdb
decompile list_count_of
decompile list_count_of
member-rename List 4 state
frame-member-add list_count_of 0 saved 4
decompile owner_kind_of
menu "View/Graphs/Show structures graph"
menu "View/Graphs/Show structures graph"
decompile list_count_of
# A member added: the next function decompiled rebuilds them first.
member-add Lonely 4 more 4
decompile vehicle_of
decompile vehicle_of
# A new structure that embeds Part: its members are created, and Part has one more container.
declare "struct Trailer { int axles; Part hitch; };"
decompile vehicle_of
# A fresh load of the module starts with nothing built.
reopen
decompile vehicle_of
