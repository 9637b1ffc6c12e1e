# "Create Delphi class" on Delphi VMT headers laid out in the data of a small database:
# TBase (instance size 8, a table of two methods) and TShape (size 16, derived from TBase,
# a table of two methods, the published fields FOwner at 8 and FArea at 12 whose field class
# table lists TBase). TShape's parent comes first; met again as the field class, TBase is not
# made a second time. FArea covers TShape's last byte, so TShape has no member "end".
open tests/fixtures/delphi.qdb
menus
goto 0x405100
menu "Edit/Structs/Create Delphi class"
structs
struct TShape
struct TShape_VT
struct TBase
names
# again: the structures are found, nothing is added twice
menu "Edit/Structs/Create Delphi class"
structs
# an address holding no header: its name pointer leads nowhere, and the command fails
goto 0x405160
menu "Edit/Structs/Create Delphi class"
# outside the database
goto 0x10000000
menu "Edit/Structs/Create Delphi class"
