// The sample executable as a fixture, and bad ELF files made from it.
#pragma once
#include <string>
#include <vector>

#include "loader/elf32_image.hpp"

std::string sample_elf_path();
std::vector<uint8_t> sample_elf_bytes();
const elf32::section *find_section(const elf32::image &img, const char *name);

struct bad_elf_case {
  std::string what;  // the corruption
  std::vector<uint8_t> bytes;
  // What the importer must say: why it refuses the file, or, for a file that still loads,
  // its warnings about what it left out.
  std::string message;
  bool loads = false;
  std::vector<std::string> warnings;
};
// Files whose headers cannot be used, which are refused, and files with a damaged section,
// symbol or relocation entry, which load without it.
std::vector<bad_elf_case> bad_elf_cases();
