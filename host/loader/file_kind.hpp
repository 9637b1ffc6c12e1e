// What a path given to open names, told before anything reads it as a database: only an
// ordinary file that can be read is opened, and its first bytes say whether it is an ELF
// executable or JSON text. A directory, a FIFO or a device is refused without waiting on it.
#pragma once
#include "pro.hpp"

enum class file_kind { elf, json, other };

// The kind of the ordinary file at `path`; false with *error ("PATH: is a directory", "PATH:
// cannot be opened: ...") when it is none or cannot be read.
bool probe_file_kind(const char *path, file_kind *kind, qstring *error);
