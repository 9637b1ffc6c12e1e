// Attaching the pseudocode side file of an imported executable to its functions.
#pragma once
#include <string>
#include <unordered_map>

#include "pro.hpp"

namespace elf32 {

// The side file of `binary_path`: the same path with ".pseudo" in place of its extension,
// else the path with ".pseudo" appended; empty when neither exists.
std::string pseudocode_side_file(const std::string &binary_path);

// Reads the side file of `binary_path`, when there is one, and gives each function its
// section's source. Sections are keyed by symbol name (any alias of the function's start);
// a malformed file or a name that is no function of the executable fails with *error.
bool attach_pseudocode(const char *binary_path,
                       const std::unordered_map<std::string, ea_t> &symbol_addresses,
                       std::string *error);

}  // namespace elf32
