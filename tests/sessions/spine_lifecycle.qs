# The plug-in's lifecycle as a host may drive it: init twice, term twice, init after term.
# The Structures window's popup shows whether the UI hook is there, and there once; the
# broadcast answers yes so the items would go in at every showing.
broadcast-answer 0xAAEE67C023967034 yes
open sample/sample.qdb
addons
idc reset_alt_calls 0x401000
# A second init while attached keeps the module and registers nothing a second time.
plugin-call init
menu "View/Open subviews/Structures"
popup
close-window "Structures"
idc reset_alt_calls 0x401000
# term detaches; a second term does nothing.
plugin-call term
plugin-call term
menu "View/Open subviews/Structures"
popup
close-window "Structures"
# init after term attaches again: the banner, the hooks and the IDC function are back.
plugin-call init
menu "View/Open subviews/Structures"
popup
close-window "Structures"
idc reset_alt_calls 0x401000
# Unloading terms the module once; it leaves nothing behind but its add-on record.
close
addons
