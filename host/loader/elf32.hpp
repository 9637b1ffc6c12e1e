// Importer of 32-bit little-endian x86 ELF executables into the current database.
#pragma once
#include "pro.hpp"

// Reads the executable at `path` into the current database: segments and bytes, symbols
// as names, functions and code items, thunks for the PLT, references, and the data items
// of virtual tables and type information. The pseudocode side file beside the executable
// (same path with ".pseudo" as extension, or the path plus ".pseudo") is attached when present.
// The import is atomic: it builds into a fresh database which replaces the current one only
// on success; on failure *error says what is wrong and the current database is untouched.
bool import_elf32(const char *path, qstring *error);
