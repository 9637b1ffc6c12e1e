// Real programs for the importer's tests, built from tests/loader/programs by the system's
// compiler (g++ -m32) into the build tree, and what binutils says about them.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct elf_program {
  std::string name;        // "zoo_pie_stripped"
  std::string path;        // the built file
  std::string unstripped;  // its twin with symbols (itself when not stripped)
  bool stripped = false;
};

// The variants: the C++ program -O2 as a position-dependent executable, a PIE, a PIE linked
// -z now and one with landing marks (.plt.sec), each with and without symbols, and the shared
// library with and without.
// Empty, with *why set, when the compiler cannot build 32-bit programs.
std::vector<elf_program> elf_programs(std::string *why);

// What binutils reports of a file.
std::string command_output(const std::string &command);
// The start addresses of the frame description entries (readelf --debug-dump=frames).
std::set<uint32_t> readelf_frame_starts(const std::string &path);
// Every direct call: address of the call -> its target (objdump -d).
std::map<uint32_t, uint32_t> objdump_direct_calls(const std::string &path);
// The PLT entries: address -> the name of what they jump to ("*ABS*" for an IRELATIVE one).
std::map<uint32_t, std::string> objdump_plt_entries(const std::string &path);
struct nm_symbol {
  uint32_t value = 0, size = 0;
  char kind = 0;
  std::string name;
};
std::vector<nm_symbol> nm_symbols(const std::string &path);
