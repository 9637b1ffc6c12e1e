// Building a database from a validated ELF image, step by step through the public kernel
// API. The steps share one context; each lives in its own file:
//   elf32_segments.cpp  segments with their bytes, and the "extern" segment of imports
//   elf32_symbols.cpp   names, and the data items of symbols (virtual tables, type info)
//   elf32_discovery.cpp functions and their code items, found from every entry
//   elf32_code.cpp      thunks of the PLT, and the references of instructions
//   elf32_pic.cpp       the addresses instructions refer to, GOT-relative ones included
//   elf32_relocs.cpp    bytes, items and references that the dynamic relocations describe
#pragma once
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "loader/elf32_code_map.hpp"
#include "loader/elf32_disasm.hpp"
#include "loader/elf32_image.hpp"
#include "pro.hpp"

namespace elf32 {

// Offsets are full 32-bit addresses.
constexpr uint32_t REF_OFF32 = 2;

// An address an operand of an instruction refers to.
struct code_reference {
  ea_t from = 0, to = 0;
  int opnum = 0;
  bool immediate = false;  // an immediate (an offset of the operand)
  bool taken = false;      // lea: the address itself, not what is stored there
  bool written = false;
};

struct build_context {
  explicit build_context(const image &i) : img(i) {}
  const image &img;
  decoder dec;
  std::string error;  // set by a step that fails

  // The symbol table names come from: .symtab when present, else .dynsym.
  const std::vector<symbol> &symbols() const {
    return img.symbols.empty() ? img.dynamic_symbols : img.symbols;
  }

  // Every name a defined symbol gives an address (aliases included), for the pseudocode.
  std::unordered_map<std::string, ea_t> symbol_addresses;
  // Imports: name -> its dword in the extern segment, and GOT slot -> import name.
  std::map<std::string, ea_t> import_items;
  std::map<ea_t, std::string> slot_imports;
  // Instructions decoded so far, by address (references are added once code is complete).
  code_map code;
  // Addresses whose four bytes a relocation patches.
  std::set<ea_t> relocated;
  // GOT slots of functions the object defines itself: slot -> the function and the name the
  // relocation gives it.
  std::map<ea_t, std::pair<ea_t, std::string>> slot_functions;
  // What the operands of the decoded instructions refer to.
  std::vector<code_reference> references;

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }
};

// Builds a fresh database from `img` and installs it; on failure the current database stays
// and *error says why. `path` names the file in messages and locates the side file.
bool import_image(const image &img, const char *path, std::string *error);

bool build_segments(build_context &ctx);
bool build_extern_segment(build_context &ctx);
bool build_names(build_context &ctx);
bool build_symbol_data(build_context &ctx);
bool build_functions(build_context &ctx);
bool build_thunks(build_context &ctx);
bool build_code_references(build_context &ctx);
bool build_relocated_bytes(build_context &ctx);
bool build_relocation_items(build_context &ctx);

// The references of every decoded instruction, function by function, in address order:
// constants that are addresses, and memory operands based on a register that holds a known
// address (the GOT pointer of position-independent code).
std::vector<code_reference> operand_references(const build_context &ctx);
bool build_referenced_strings(build_context &ctx);

}  // namespace elf32
