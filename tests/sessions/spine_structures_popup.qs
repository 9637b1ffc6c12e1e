# The Structures window's popup items. While the host's broadcast answers yes, every showing
# of the window gets them; the first showing under a no adds them one last time. The code is
# the query the plug-in sends once the items are in.
broadcast-answer 0xAAEE67C023967034 yes
open sample/sample.qdb
menu "View/Open subviews/Structures"
popup
close-window "Structures"
menu "View/Open subviews/Structures"
popup
close-window "Structures"
broadcast-answer 0xAAEE67C023967034 no
menu "View/Open subviews/Structures"
popup
close-window "Structures"
menu "View/Open subviews/Structures"
popup
close-window "Structures"
# Term does not reset the one-shot flag: attached again, the window still gets nothing.
plugin-call term
plugin-call init
menu "View/Open subviews/Structures"
popup
