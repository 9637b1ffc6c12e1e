// The structure references index: which structures embed or point to which. Structure edits
// made outside function frames make it out of date; the next pass that reads it rebuilds it.
#pragma once

// Called from the database hook when a member of an ordinary structure was created, deleted
// or changed.
void mark_references_stale();
// True from the first such edit until the index is rebuilt.
bool references_are_stale();
