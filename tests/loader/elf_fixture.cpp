/*
 * Makes damaged ELF files for the importer's tests by changing a few header bytes of one good
 * sample. The layout struct parses the sample once and turns section names and load numbers into
 * file offsets, which the put helpers then overwrite in a fresh copy for each case. Cases go
 * through derive when the importer has to refuse the file, and through damage when it has to load
 * the file and warn. Expected texts are built from the same parsed layout, so section numbers in
 * them follow the sample when it is rebuilt.
 */
#include "elf_fixture.hpp"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

std::string sample_elf_path() { return QUILLON_SOURCE_DIR "/sample/dispatch_demo.elf"; }

// Reads the whole sample afresh on each call. A file that cannot be opened gives an empty vector,
// not an error.
std::vector<uint8_t> sample_elf_bytes() {
  std::ifstream in(sample_elf_path(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const elf32::section *find_section(const elf32::image &img, const char *name) {
  for (const auto &s : img.sections)
    if (s.name == name) return &s;
  return nullptr;
}

namespace {

// Reads a little-endian word with no bounds check: at + 3 must lie inside the vector.
uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Where things are in the sample: its headers as the parser reads them.
struct layout {
  std::vector<uint8_t> good = sample_elf_bytes();
  elf32::image img;
  layout() {
    std::string error;
    // The result is not checked here. If parsing finds no sections, index_of answers 0 for each
    // name.
    elf32::parse_image(good, &img, &error);
  }
  size_t index_of(const char *name) const {
    for (size_t i = 0; i < img.sections.size(); ++i)
      if (img.sections[i].name == name) return i;
    // Index 0 is the null section in ELF, so a missing name yields the null header's offset
    // instead of a failure.
    return 0;
  }
  // Gives a file offset, not an address: the table's offset is the word at 32 and each header
  // takes 40 bytes, so section 3 starts 120 bytes into the table.
  size_t shdr(const char *name) const { return get32(good, 32) + 40 * index_of(name); }
  // Program header of the n-th PT_LOAD.
  size_t load(size_t n) const {
    size_t phoff = get32(good, 28);
    // Counts from 0 and skips headers of other types, since seen advances only on a PT_LOAD. The
    // loop has no upper bound, so the sample must have more than n loads.
    for (size_t i = 0, seen = 0;; ++i)
      if (get32(good, phoff + 32 * i) == elf32::PT_LOAD && seen++ == n) return phoff + 32 * i;
  }
  // Has to match the importer's own wording letter for letter, such as "section 3 (.text)" if
  // .text has index 3.
  std::string label(const char *name) const {
    return "section " + std::to_string(index_of(name)) + " (" + name + ")";
  }
};

// A minimal header: 32-bit, little-endian, x86 executable, with `phnum` program headers
// right after it, all of type `ptype`.
std::vector<uint8_t> tiny_header(uint16_t phnum, uint32_t ptype) {
  std::vector<uint8_t> b(52 + 32 * phnum, 0);
  // The literal is split after \x7F because E is a hex digit and would otherwise be taken into the
  // escape. The three bytes after the magic say 32-bit, little-endian and version 1.
  memcpy(b.data(),
         "\x7F"
         "ELF\x01\x01\x01",
         7);
  put16(b, 16, elf32::ET_EXEC);
  put16(b, 18, elf32::EM_386);
  put32(b, 20, 1);
  put32(b, 24, 0x08048000);
  // The program headers start right after the 52-byte ELF header; with none, the offset is 0.
  // Section header fields stay zero.
  put32(b, 28, phnum ? 52 : 0);
  put16(b, 40, 52);
  put16(b, 42, 32);
  put16(b, 44, phnum);
  for (uint16_t i = 0; i < phnum; ++i) put32(b, 52 + 32 * i, ptype);
  return b;
}

}  // namespace

std::vector<bad_elf_case> bad_elf_cases() {
  layout l;
  std::vector<bad_elf_case> cases;
  // For files that are refused: message is the expected error. The sample is copied first, so no
  // case sees another's damage, and corrupt runs at once, so its references to locals stay valid.
  auto derive = [&](std::string what, std::function<void(std::vector<uint8_t> &)> corrupt,
                    std::string message) {
    std::vector<uint8_t> b = l.good;
    corrupt(b);
    cases.push_back({std::move(what), std::move(b), std::move(message), false, {}});
  };
  // For files that still load: message stays empty and warnings lists what the importer reports.
  // An empty list means damage that passes without a warning.
  auto damage = [&](std::string what, std::function<void(std::vector<uint8_t> &)> corrupt,
                    std::vector<std::string> warnings) {
    std::vector<uint8_t> b = l.good;
    corrupt(b);
    cases.push_back({std::move(what), std::move(b), "", true, std::move(warnings)});
  };
  using bytes = std::vector<uint8_t> &;
  // These are offsets of section headers. Within one, the fields used below are name +0, type +4,
  // address +12, offset +16, size +20, link +24 and entry size +36.
  const size_t text = l.shdr(".text"), rodata = l.shdr(".rodata"), bss = l.shdr(".bss");
  const size_t symtab = l.shdr(".symtab"), relplt = l.shdr(".rel.plt");

  cases.push_back({"empty file", {}, "not an ELF file", false, {}});
  cases.push_back({"not ELF", {'M', 'Z', 0x90, 0, 3, 0, 0, 0}, "not an ELF file", false, {}});
  derive(
      "truncated in the ELF header", [](bytes b) { b.resize(30); }, "ELF header truncated");
  // Cuts the file 100 bytes into the table, in the middle of the third 40-byte header.
  derive(
      "truncated in the section headers", [](bytes b) { b.resize(get32(b, 32) + 100); },
      "section header table past end of file");
  derive(
      "64-bit class", [](bytes b) { b[4] = 2; }, "not a 32-bit ELF file (class 2)");
  derive(
      "big-endian", [](bytes b) { b[5] = 2; }, "not a little-endian ELF file");
  derive(
      "relocatable object", [](bytes b) { put16(b, 16, 1); }, "not an executable (ELF type 1)");
  derive(
      "x86-64 machine", [](bytes b) { put16(b, 18, 62); }, "not an x86 executable (machine 62)");
  derive(
      "absurd program header count", [](bytes b) { put16(b, 44, 0xFFFF); },
      "program header table past end of file");
  derive(
      "absurd section header count", [](bytes b) { put16(b, 48, 0xFFFF); },
      "section header table past end of file");
  derive(
      "section header size", [](bytes b) { put16(b, 46, 20); }, "section header size 20 is not 40");
  derive(
      "section name table index", [](bytes b) { put16(b, 50, 200); },
      "section name string table index 200 out of range");
  damage("section name offset", [&](bytes b) { put32(b, text, 0x7FFFFFFF); },
         {"section headers: name of section " + std::to_string(l.index_of(".text")) +
          " out of range"});
  damage("section past end of file", [&](bytes b) { put32(b, text + 16, 0xFFFFFF00); },
         {l.label(".text") + " past end of file: left out"});
  // Its offset and size are not checked against the file, so nothing may read its bytes.
  damage("null section marked allocated",
         [&](bytes b) {
           put32(b, rodata + 4, 0);
           put32(b, rodata + 16, 0xFFFFFF00);
         },
         {});
  damage("oversized bss", [&](bytes b) { put32(b, bss + 20, 0x7FFFFFFF); },
         {l.label(".bss") + " oversized: left out"});
  damage("section wrapping around",
         [&](bytes b) {
           // 0xFFFFFFF0 + 0x100 is 0x1000000F0, which in 32 bits comes round to 0xF0.
           put32(b, bss + 12, 0xFFFFFFF0);
           put32(b, bss + 20, 0x100);
         },
         {l.label(".bss") + " wraps around the address space: left out"});
  damage("section ending at the top of the address space",
         [&](bytes b) {
           // The sum is exactly 0x100000000: the last byte still has an address, but the exclusive
           // end does not. This boundary has its own message, apart from wrapping.
           put32(b, bss + 12, 0xFFFFFF00);
           put32(b, bss + 20, 0x100);
         },
         {l.label(".bss") +
          " ends at the top of the address space (its end is no address): left out"});
  damage("section outside the loads", [&](bytes b) { put32(b, bss + 12, 0x10000000); },
         {l.label(".bss") + " lies outside the loadable segments: left out"});
  damage("overlapping sections", [&](bytes b) { put32(b, rodata + 12, get32(b, text + 12) + 4); },
         {l.label(".rodata") + " overlaps " + l.label(".text") + ": left out"});
  // In a program header the fields used here are offset +4, address +8, file size +16 and memory
  // size +20. One byte more in the file than in memory is enough to be refused.
  derive(
      "load file size above memory size",
      [&](bytes b) { put32(b, l.load(1) + 16, get32(b, l.load(1) + 20) + 1); },
      "load segment 1: file size larger than memory size");
  derive(
      "load past end of file", [&](bytes b) { put32(b, l.load(1) + 4, 0x7FFFFFF0); },
      "load segment 1 past end of file");
  derive(
      "load wrapping around", [&](bytes b) { put32(b, l.load(3) + 20, 0xF8000000); },
      "load segment 3 wraps around the address space");
  // Zero minus the address is the size that ends exactly at 2^32: a load at 0x0804C000 gets
  // 0xF7FB4000 bytes.
  derive(
      "load ending at the top of the address space",
      [&](bytes b) { put32(b, l.load(3) + 20, 0u - get32(b, l.load(3) + 8)); },
      "load segment 3 ends at the top of the address space (its end is no address)");
  derive(
      "oversized load", [&](bytes b) { put32(b, l.load(3) + 20, 0x40000000); },
      "load segment 3 oversized (0x40000000 bytes)");
  derive(
      "overlapping loads", [&](bytes b) { put32(b, l.load(2) + 8, get32(b, l.load(1) + 8)); },
      "load segment 2 overlaps load segment 1");
  damage("entry point outside code", [](bytes b) { put32(b, 24, 0); },
         {"entry point 0x0 outside the executable segments: no entry point"});
  damage("symbol table string index", [&](bytes b) { put32(b, symtab + 24, 99); },
         {l.label(".symtab") + ": string table index 99 out of range: table left out"});
  damage("symbol entry size", [&](bytes b) { put32(b, symtab + 36, 12); },
         {l.label(".symtab") + ": symbol entry size is not 16: table left out"});
  // Symbol entries take 16 bytes and begin with the name offset, so this spoils only symbol 5; the
  // table itself still loads.
  damage("symbol name offset",
         [&](bytes b) { put32(b, get32(b, symtab + 16) + 16 * 5, 0x7FFFFFFF); },
         {l.label(".symtab") + ": symbol 5: name out of range"});
  damage("symbol section index",
         [&](bytes b) { put16(b, get32(b, symtab + 16) + 16 * 5 + 14, 500); },
         {l.label(".symtab") + ": symbol 5: section index 500 out of range"});
  // The second word of a relocation holds the symbol index above an 8-bit type: 4000 << 8 | 7 is
  // 0xFA007.
  damage("relocation symbol index",
         [&](bytes b) { put32(b, get32(b, relplt + 16) + 4, 4000u << 8 | 7); },
         {l.label(".rel.plt") + ": relocation 0: symbol index 4000 out of range"});
  // Entries take 8 bytes, so +8 is the offset field of relocation 1. A four-byte word at
  // 0xFFFFFFFE would run past the top of the address space.
  damage(
      "relocation offset wrapping around",
      [&](bytes b) { put32(b, get32(b, relplt + 16) + 8, 0xFFFFFFFE); },
      {l.label(".rel.plt") + ": relocation 1: offset 0xFFFFFFFE wraps around the address space"});
  // Ten symbols, 5 to 14, are spoiled. The first three are reported one by one and the other seven
  // as a count, which keeps a badly damaged table from flooding the log.
  damage("many malformed symbols",
         [&](bytes b) {
           for (uint32_t i = 5; i < 15; ++i) put32(b, get32(b, symtab + 16) + 16 * i, 0x7FFFFFFF);
         },
         {l.label(".symtab") + ": symbol 5: name out of range",
          l.label(".symtab") + ": symbol 6: name out of range",
          l.label(".symtab") + ": symbol 7: name out of range",
          l.label(".symtab") + ": 7 more malformed entries skipped"});
  cases.push_back({"no program headers", tiny_header(0, 0), "no program headers", false, {}});
  // Type 4 is not PT_LOAD, so the header table is valid but maps nothing.
  cases.push_back({"no loadable segment", tiny_header(1, 4), "no loadable segment", false, {}});
  return cases;
}
