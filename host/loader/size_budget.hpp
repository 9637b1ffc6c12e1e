// What a file handed to the host (a database file, an ELF executable, a pseudocode side file)
// may make it allocate, stated in one place. Real 32-bit programs and their databases stay
// far below these bounds; a file beyond one is hostile or broken, and the reader refuses it
// with a message naming the bound before it allocates anything for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace budget {

// Addresses of all segments together. The database keeps a 4-byte flag word per address, so
// the segments of a file cost at most four times this much, whether or not it gives their
// bytes.
constexpr uint64_t MAPPED_BYTES = uint64_t(64) << 20;
// Files read whole into memory.
constexpr uint64_t ELF_FILE_BYTES = uint64_t(256) << 20;
constexpr uint64_t PSEUDO_FILE_BYTES = uint64_t(64) << 20;
// Ordinals of the local type library. The library keeps a slot for every ordinal below the
// highest one, and a database file places its types at the ordinals it names; the library
// hands out no fresh ordinal beyond this bound either, so every database saved can be read.
constexpr uint32_t ORDINALS = 1u << 20;
// Nesting of arrays and objects in a database file; its own layout needs six levels.
constexpr size_t JSON_DEPTH = 100;

// "64 MiB": a bound in bytes, for messages.
inline std::string mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace budget
