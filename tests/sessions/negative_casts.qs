# Subtractions from a pointer to an embedded structure become container_of calls typed as a
# pointer to the enclosing structure, found in the backreferences; the fields read through
# them are the container's.
open tests/fixtures/containers.qdb
# Node sits at 8 in List: container_of(node, 8) is the List.
decompile list_count_of
# Link sits at 12 in Owner: link - 8 is 4 bytes into the Owner, container_of(link, 8) + 4,
# which reads as Owner's member at 4.
decompile owner_kind_of
# Inner at 8 in Middle, Middle at 16 in Outer: Inner's containers are Middle at 8 and Outer
# at 24.
decompile outer_and_middle_of
# Part sits at 4 in both Car and Bike: Car comes first in the structure list and wins.
decompile vehicle_of
# Nothing embeds Lonely: the pass says so and leaves the subtraction.
decompile lonely_before
cursor "- 1"
popup
# Neither an int nor a pointer to a union is converted or offered the item.
decompile int_minus
cursor "- 8"
popup
decompile variant_minus
cursor "- 1"
popup
# A rewritten call offers the item on its name.
decompile list_count_of
cursor "container_of"
popup
# The user names the container: an answer that is no type asks again with the same default;
# the choice is remembered and the view rebuilt with it. The view counts the subtraction in
# dwords, the choice is kept under the bytes the built function subtracts: 1 dword, 4 bytes.
decompile lonely_dword_before
cursor "- 1"
answer "no such type here"
answer "Chosen *"
popup "Use NEGATIVE_CAST here"
pseudocode
# lonely_before subtracts the same 4 bytes through a char pointer and takes the same
# choice; decompiling again uses it without searching.
decompile lonely_before
decompile lonely_dword_before
# On a rewritten call the choice it was made from is offered for editing: the container
# named by the user takes the place of the one found, and the rest of the offset goes.
decompile owner_kind_of
cursor "container_of"
answer "Chosen *"
popup "Use NEGATIVE_CAST here"
pseudocode
# Cancel leaves the choice as it is.
cursor "container_of"
answer cancel
popup "Use NEGATIVE_CAST here"
pseudocode
