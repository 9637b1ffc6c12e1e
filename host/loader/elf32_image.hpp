// The parsed and validated contents of a 32-bit little-endian x86 ELF executable or shared
// object, before anything reaches a database. Every offset, size, count and index of the file
// is checked here, so the importer can trust what it gets. A file whose headers cannot be used
// is refused; a malformed section, symbol or relocation entry is left out with a warning.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace elf32 {

// Values of the ELF format this importer understands.
constexpr uint16_t ET_EXEC = 2, ET_DYN = 3;
constexpr uint16_t EM_386 = 3;
constexpr uint32_t PT_LOAD = 1, PT_DYNAMIC = 2;
constexpr uint32_t PF_X = 1, PF_W = 2, PF_R = 4;
constexpr uint32_t SHT_NULL = 0, SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_REL = 9,
                   SHT_NOBITS = 8, SHT_DYNSYM = 11, SHT_INIT_ARRAY = 14, SHT_FINI_ARRAY = 15,
                   SHT_PREINIT_ARRAY = 16;
constexpr uint32_t SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4;
constexpr uint16_t SHN_UNDEF = 0, SHN_LORESERVE = 0xFF00, SHN_ABS = 0xFFF1;
constexpr uint8_t STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3, STT_FILE = 4,
                  STT_GNU_IFUNC = 10;
constexpr uint8_t STB_LOCAL = 0, STB_GLOBAL = 1, STB_WEAK = 2;
constexpr uint8_t R_386_NONE = 0, R_386_32 = 1, R_386_COPY = 5, R_386_GLOB_DAT = 6,
                  R_386_JUMP_SLOT = 7, R_386_RELATIVE = 8, R_386_IRELATIVE = 42;

// A loadable program header (PT_LOAD).
struct load_segment {
  uint32_t vaddr = 0, memsz = 0;
  uint32_t offset = 0, filesz = 0;
  uint32_t flags = 0;  // PF_*
};

struct section {
  std::string name;
  uint32_t type = 0, flags = 0;
  uint32_t addr = 0, offset = 0, size = 0;
  uint32_t link = 0, info = 0, entsize = 0;
  // A null section header is inactive, whatever its other fields say.
  bool allocated() const { return type != SHT_NULL && (flags & SHF_ALLOC) != 0; }
  bool executable() const { return (flags & SHF_EXECINSTR) != 0; }
  bool writable() const { return (flags & SHF_WRITE) != 0; }
  // An unused header (SHT_NULL) describes no section, whatever its offset and size say.
  bool has_bytes() const { return type != SHT_NOBITS && type != SHT_NULL; }
};

struct symbol {
  std::string name;  // without a version suffix ("@GLIBC_2.0")
  uint32_t value = 0, size = 0;
  uint8_t type = 0, bind = 0;
  uint16_t shndx = 0;
  bool defined() const { return shndx != SHN_UNDEF; }
  bool code() const { return type == STT_FUNC || type == STT_GNU_IFUNC; }
};

struct relocation {
  uint32_t offset = 0;  // address the relocation patches
  uint8_t type = 0;     // R_386_*
  int symbol = -1;      // index into image::dynamic_symbols, -1 for none
};

// The address range of one frame description entry of .eh_frame: one function, or one
// separate part of a function (a .cold part).
struct frame_range {
  uint32_t start = 0, end = 0;
};

constexpr uint32_t NO_ADDRESS = 0xFFFFFFFF;

struct image {
  uint16_t type = 0;  // ET_EXEC or ET_DYN
  uint32_t entry = 0;
  bool has_entry = false;  // a shared object may have none
  // The address the GOT pointer of position-independent code holds (_GLOBAL_OFFSET_TABLE_).
  uint32_t got_base = NO_ADDRESS;
  // The start-up and clean-up functions the dynamic section names (DT_INIT, DT_FINI).
  uint32_t init_function = NO_ADDRESS, fini_function = NO_ADDRESS;
  std::vector<uint8_t> bytes;  // the whole file
  std::vector<load_segment> loads;
  std::vector<section> sections;        // index 0 is the null section
  std::vector<symbol> symbols;          // from .symtab (the fuller table) ...
  std::vector<symbol> dynamic_symbols;  // ... and from .dynsym
  std::vector<relocation> relocations;  // every SHT_REL table that targets .dynsym
  std::vector<frame_range> frames;      // in address order
  std::vector<std::string> warnings;    // what was left out, one line each

  // The file is linked to be loaded at address 0 (a shared object or PIE): its small
  // constants are no addresses.
  bool loaded_at_zero() const;

  // Bytes of the file that back [addr, addr + size) of a section or load segment; nullptr
  // when that range is not backed by the file in full.
  const uint8_t *file_bytes(uint32_t addr, uint32_t size) const;
};

// Reads and validates the file. On failure returns false with a message that names what is
// wrong ("section header table past end of file").
bool read_image(const std::string &path, image *out, std::string *error);
bool parse_image(std::vector<uint8_t> bytes, image *out, std::string *error);

}  // namespace elf32
