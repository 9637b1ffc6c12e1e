# "recast item" on a variable assigned a cast (v2 = (int)a1): the variable takes the type of
# what is cast, so the cast goes and its uses read through the structure. Key R or the popup.
open sample/sample.qdb
decompile shape_copy_id
cursor "v2 ="
popup
key R
pseudocode
# the variable where it is read, or declared, is not offered
cursor "v2;" 2
popup
key R
cursor "v2;"
popup
key R
# through the popup, on a fresh copy of the database
open sample/sample.qdb
decompile shape_copy_id
cursor "v2 ="
popup "recast item"
pseudocode
