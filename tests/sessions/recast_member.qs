# "recast item" on a structure member read through a cast ((unsigned int)a1->width): the
# member takes the cast's type in its structure, so the cast goes. Key R or the popup.
open sample/sample.qdb
decompile shape_half_width
struct Shape
cursor "width" 2
popup
popup "recast item"
struct Shape
pseudocode
# the member is no longer cast: the item is not offered, and R is not consumed
cursor "width" 2
popup
key R
# with the key, on a fresh copy of the database
open sample/sample.qdb
decompile shape_half_width
cursor "width" 2
key R
struct Shape
pseudocode
