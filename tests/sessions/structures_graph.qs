# The structures graph: a box per structure that has a relation, an arrow per related pair.
# Embedding a structure (substructures) also gives the member a type naming it (typestring
# offsets); an offset counted from a structure is a structure offset.
open tests/fixtures/containers.qdb
struct Owner
member-offset Car 0 0x401000 Bike
struct Car
menu "View/Graphs/Show structures graph"
graph
graph-hint node 0
graph-hint edge 3 1
graph-click edge 3 1
graph-click text 2 5 7
graph-click point 3 1 0
graph-dblclick background
graph-dblclick point 3 1 0
# Double-clicking a box opens the Structures window at its structure.
graph-dblclick node 3
show "Structures"
windows
focus "Structures graph"
popup
# Grouping boxes is allowed and traced.
graph-group create 0 1
graph-group collapse 12
graph-group expand 12
graph-group delete 12
# "Show VT" shows the table of the current box's structure.
graph-click node 9
popup "Show VT"
# A box of no structure with a table: nothing to show.
graph-click node 3
popup "Show VT"
# Each kind of relation alone, none, then all again. Substructures alone keep the embedding
# arrows; structure offsets alone keep Owner -> List and Car -> Bike; typestring offsets
# alone keep the embeddings (their members' types) and Chosen -> Part.
answer form 1
popup "Choose visible types"
graph
answer form 2
popup "Choose visible types"
graph
answer form 4
popup "Choose visible types"
graph
answer form 6
popup "Choose visible types"
graph
answer form 0
popup "Choose visible types"
graph
answer cancel
popup "Choose visible types"
answer form 7
popup "Choose visible types"
# The graph saved as GDL, and drawn as a picture by graphviz: the same boxes and arrows.
answer "/tmp/quillon_structures_graph.gdl"
popup "Save to file"
graph-file /tmp/quillon_structures_graph.gdl
graph-export /tmp/quillon_structures_graph.svg
graph-file /tmp/quillon_structures_graph.svg
graph-export /tmp/quillon_structures_graph.png
expect-error "graph-file reads a .gdl or .svg file"
graph-file /tmp/quillon_structures_graph.png
answer cancel
popup "Save to file"
# The menu item closes the window when it is open.
menu "View/Graphs/Show structures graph"
windows
