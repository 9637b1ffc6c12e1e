// Reading and validating an ELF32 executable or shared object. Nothing here trusts the file:
// every table is checked against the file's size before it is read, counts against the room
// they claim, indices against the tables they index, and address ranges against wrap-around,
// overlap and a bound on the memory an image may occupy. Faults of the ELF header and the
// program and section header tables refuse the file; a bad section, symbol table, symbol or
// relocation is left out with a warning, so the rest still loads as a disassembler shows it.
#include "loader/elf32_image.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "loader/elf32_frames.hpp"
#include "loader/size_budget.hpp"

namespace elf32 {
namespace {

// Bounds that no sensible 32-bit executable reaches; beyond them the file is hostile.
constexpr uint64_t MAX_FILE_SIZE = budget::ELF_FILE_BYTES;
constexpr uint64_t MAX_MAPPED_SIZE = budget::MAPPED_BYTES;

constexpr size_t EHDR_SIZE = 52, PHDR_SIZE = 32, SHDR_SIZE = 40, SYM_SIZE = 16, REL_SIZE = 8;
// Malformed entries of one table named one by one before the rest are only counted.
constexpr int NAMED_FAULTS = 3;

std::string hex(uint64_t v) {
  char buf[24];
  snprintf(buf, sizeof(buf), "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// What is wrong with [addr, addr + size) as a range of a database, or nullptr. Its end must be
// an address too: an end of 2^32 would be 0 in the database, and the range would vanish.
const char *range_fault(uint32_t addr, uint32_t size) {
  uint64_t end = uint64_t(addr) + size;
  if (end > 0x100000000ull) return " wraps around the address space";
  if (end == 0x100000000ull) return " ends at the top of the address space (its end is no address)";
  return nullptr;
}

// Little-endian reads from the file, bounds-checked by the callers' range checks.
struct reader {
  const std::vector<uint8_t> &bytes;
  uint16_t u16(uint64_t off) const { return uint16_t(bytes[off] | bytes[off + 1] << 8); }
  uint32_t u32(uint64_t off) const {
    return uint32_t(bytes[off]) | uint32_t(bytes[off + 1]) << 8 | uint32_t(bytes[off + 2]) << 16 |
           uint32_t(bytes[off + 3]) << 24;
  }
  bool has(uint64_t off, uint64_t size) const { return off + size <= bytes.size(); }
};

class parser {
 public:
  parser(std::vector<uint8_t> bytes, image *out) : img_(*out), in_{img_.bytes} {
    img_ = image();
    img_.bytes = std::move(bytes);
  }

  bool run(std::string *error) {
    bool ok = header() && program_headers() && section_headers();
    if (!ok) {
      *error = message_;
      return false;
    }
    section_names();
    section_contents();
    section_ranges();
    entry_point();
    symbol_tables();
    relocation_tables();
    count_faults();
    dynamic_entries();
    std::string frame_warning;
    if (!read_frames(img_, &img_.frames, &frame_warning)) warn(frame_warning);
    return true;
  }

 private:
  image &img_;
  reader in_;
  std::string message_;
  uint32_t phoff_ = 0, shoff_ = 0;
  uint16_t phnum_ = 0, shnum_ = 0, shstrndx_ = 0;
  uint32_t dynsym_index_ = 0;
  uint32_t dynamic_offset_ = 0, dynamic_size_ = 0;
  std::map<std::string, int> faults_;  // malformed entries per table

  bool fail(std::string text) {
    message_ = std::move(text);
    return false;
  }

  void warn(std::string text) { img_.warnings.push_back(std::move(text)); }

  // A malformed entry of `table`: named while few, counted after.
  void fault(const std::string &table, const std::string &text) {
    if (++faults_[table] <= NAMED_FAULTS) warn(table + ": " + text);
  }

  void count_faults() {
    for (const auto &[table, count] : faults_)
      if (count > NAMED_FAULTS)
        warn(table + ": " + std::to_string(count - NAMED_FAULTS) +
             " more malformed entries skipped");
  }

  // A section that cannot be mapped is left out: no segment, no contents.
  void drop_section(size_t index, const std::string &why) {
    warn(section_label(index) + " " + why + ": left out");
    section &s = img_.sections[index];
    s.type = SHT_NULL;
    s.flags = 0;
    s.size = 0;
  }

  std::string section_label(size_t index) const {
    std::string label = "section " + std::to_string(index);
    if (index < img_.sections.size() && !img_.sections[index].name.empty())
      label += " (" + img_.sections[index].name + ")";
    return label;
  }

  bool header() {
    const auto &b = img_.bytes;
    if (b.size() > MAX_FILE_SIZE) return fail("file too large for a 32-bit executable");
    if (b.size() < 4 || memcmp(b.data(),
                               "\x7F"
                               "ELF",
                               4) != 0)
      return fail("not an ELF file");
    if (b.size() < EHDR_SIZE) return fail("ELF header truncated");
    if (b[4] != 1) return fail("not a 32-bit ELF file (class " + std::to_string(b[4]) + ")");
    if (b[5] != 1) return fail("not a little-endian ELF file");
    if (b[6] != 1) return fail("unknown ELF version " + std::to_string(b[6]));
    img_.type = in_.u16(16);
    if (img_.type != ET_EXEC && img_.type != ET_DYN)
      return fail("not an executable (ELF type " + std::to_string(img_.type) + ")");
    uint16_t machine = in_.u16(18);
    if (machine != EM_386)
      return fail("not an x86 executable (machine " + std::to_string(machine) + ")");
    img_.entry = in_.u32(24);
    phoff_ = in_.u32(28);
    shoff_ = in_.u32(32);
    uint16_t ehsize = in_.u16(40), phentsize = in_.u16(42), shentsize = in_.u16(46);
    phnum_ = in_.u16(44);
    shnum_ = in_.u16(48);
    shstrndx_ = in_.u16(50);
    if (ehsize < EHDR_SIZE) return fail("ELF header size " + std::to_string(ehsize) + " too small");
    if (phnum_ != 0 && phentsize != PHDR_SIZE)
      return fail("program header size " + std::to_string(phentsize) + " is not 32");
    if (shnum_ != 0 && shentsize != SHDR_SIZE)
      return fail("section header size " + std::to_string(shentsize) + " is not 40");
    if (shnum_ == 0 && shoff_ != 0) return fail("extended section numbering is not supported");
    return true;
  }

  bool program_headers() {
    if (phnum_ == 0) return fail("no program headers");
    if (!in_.has(phoff_, uint64_t(phnum_) * PHDR_SIZE))
      return fail("program header table past end of file");
    uint64_t mapped = 0;
    for (uint16_t i = 0; i < phnum_; ++i) {
      uint64_t at = phoff_ + uint64_t(i) * PHDR_SIZE;
      uint32_t kind = in_.u32(at);
      if (kind == PT_DYNAMIC && in_.has(in_.u32(at + 4), in_.u32(at + 16))) {
        dynamic_offset_ = in_.u32(at + 4);
        dynamic_size_ = in_.u32(at + 16);
      }
      if (kind != PT_LOAD) continue;
      load_segment s;
      s.offset = in_.u32(at + 4);
      s.vaddr = in_.u32(at + 8);
      s.filesz = in_.u32(at + 16);
      s.memsz = in_.u32(at + 20);
      s.flags = in_.u32(at + 24);
      std::string label = "load segment " + std::to_string(img_.loads.size());
      if (s.filesz > s.memsz) return fail(label + ": file size larger than memory size");
      if (!in_.has(s.offset, s.filesz)) return fail(label + " past end of file");
      if (const char *fault = range_fault(s.vaddr, s.memsz)) return fail(label + fault);
      mapped += s.memsz;
      if (s.memsz > MAX_MAPPED_SIZE || mapped > MAX_MAPPED_SIZE)
        return fail(label + " oversized (" + hex(s.memsz) + " bytes)");
      for (size_t j = 0; j < img_.loads.size(); ++j) {
        const load_segment &o = img_.loads[j];
        if (s.memsz && o.memsz && s.vaddr < o.vaddr + o.memsz && o.vaddr < s.vaddr + s.memsz)
          return fail(label + " overlaps load segment " + std::to_string(j));
      }
      img_.loads.push_back(s);
    }
    if (img_.loads.empty()) return fail("no loadable segment");
    return true;
  }

  bool section_headers() {
    if (shnum_ == 0) return true;
    if (!in_.has(shoff_, uint64_t(shnum_) * SHDR_SIZE))
      return fail("section header table past end of file");
    if (shstrndx_ >= shnum_)
      return fail("section name string table index " + std::to_string(shstrndx_) + " out of range");
    img_.sections.resize(shnum_);
    for (uint16_t i = 0; i < shnum_; ++i) {
      uint64_t at = shoff_ + uint64_t(i) * SHDR_SIZE;
      section &s = img_.sections[i];
      s.type = in_.u32(at + 4);
      s.flags = in_.u32(at + 8);
      s.addr = in_.u32(at + 12);
      s.offset = in_.u32(at + 16);
      s.size = in_.u32(at + 20);
      s.link = in_.u32(at + 24);
      s.info = in_.u32(at + 28);
      s.entsize = in_.u32(at + 36);
    }
    return true;
  }

  bool in_file(const section &s) const {
    return !s.has_bytes() || s.type == SHT_NULL || in_.has(s.offset, s.size);
  }

  void section_contents() {
    for (size_t i = 1; i < img_.sections.size(); ++i)
      if (!in_file(img_.sections[i])) drop_section(i, "past end of file");
  }

  // A NUL-terminated string at `offset` of string table section `table`; false when the
  // offset or the terminator lies outside the table.
  bool string_at(uint32_t table, uint32_t offset, std::string *out) const {
    const section &t = img_.sections[table];
    if (offset >= t.size) return false;
    const char *start = reinterpret_cast<const char *>(img_.bytes.data()) + t.offset + offset;
    const void *end = memchr(start, 0, t.size - offset);
    if (!end) return false;
    out->assign(start, static_cast<const char *>(end));
    return true;
  }

  void section_names() {
    if (shnum_ == 0 || shstrndx_ == SHN_UNDEF) return;
    const section &names = img_.sections[shstrndx_];
    if (names.type != SHT_STRTAB)
      return warn("section name string table is not a string table: sections left unnamed");
    if (!in_file(names))
      return warn("section name string table past end of file: sections left unnamed");
    for (uint16_t i = 1; i < shnum_; ++i) {
      uint32_t name_offset = in_.u32(shoff_ + uint64_t(i) * SHDR_SIZE);
      if (!string_at(shstrndx_, name_offset, &img_.sections[i].name))
        fault("section headers", "name of section " + std::to_string(i) + " out of range");
    }
  }

  // Sections that occupy memory of the image (thread-local bss takes none of it).
  static bool occupies_memory(const section &s) {
    constexpr uint32_t SHF_TLS = 0x400;
    return s.allocated() && s.size != 0 && !(s.type == SHT_NOBITS && (s.flags & SHF_TLS));
  }

  bool inside_loads(uint32_t addr, uint32_t size) const {
    for (const load_segment &l : img_.loads)
      if (addr >= l.vaddr && uint64_t(addr) + size <= uint64_t(l.vaddr) + l.memsz) return true;
    return false;
  }

  void section_ranges() {
    std::vector<size_t> mapped;
    for (size_t i = 1; i < img_.sections.size(); ++i) {
      const section &s = img_.sections[i];
      if (!occupies_memory(s)) continue;
      if (const char *fault = range_fault(s.addr, s.size))
        drop_section(i, fault + 1);
      else if (s.size > MAX_MAPPED_SIZE)
        drop_section(i, "oversized");
      else if (!inside_loads(s.addr, s.size))
        drop_section(i, "lies outside the loadable segments");
      else
        mapped.push_back(i);
    }
    std::sort(mapped.begin(), mapped.end(),
              [&](size_t a, size_t b) { return img_.sections[a].addr < img_.sections[b].addr; });
    uint64_t covered = 0;  // end of the sections kept so far
    size_t last = 0;
    for (size_t index : mapped) {
      const section &s = img_.sections[index];
      if (last != 0 && covered > s.addr) {
        drop_section(index, "overlaps " + section_label(last));
        continue;
      }
      covered = uint64_t(s.addr) + s.size;
      last = index;
    }
  }

  // A shared object needs no entry point; an executable whose entry lies outside its code
  // still loads, without one.
  void entry_point() {
    for (const load_segment &l : img_.loads)
      if ((l.flags & PF_X) && img_.entry >= l.vaddr && img_.entry - l.vaddr < l.filesz) {
        img_.has_entry = true;
        return;
      }
    if (img_.type == ET_DYN && img_.entry == 0) return;
    warn("entry point " + hex(img_.entry) + " outside the executable segments: no entry point");
  }

  // What the dynamic section says about code: _GLOBAL_OFFSET_TABLE_ (DT_PLTGOT; files
  // without one have it at the start of .got.plt), the start-up and clean-up functions.
  void dynamic_entries() {
    constexpr uint32_t DT_NULL = 0, DT_PLTGOT = 3, DT_INIT = 12, DT_FINI = 13;
    for (const section &s : img_.sections)
      if (s.name == ".got.plt" && s.size) img_.got_base = s.addr;
    for (uint64_t at = dynamic_offset_; at + 8 <= uint64_t(dynamic_offset_) + dynamic_size_;
         at += 8) {
      uint32_t tag = in_.u32(at), value = in_.u32(at + 4);
      if (tag == DT_NULL) break;
      if (!inside_loads(value, 4)) continue;
      if (tag == DT_PLTGOT) img_.got_base = value;
      if (tag == DT_INIT) img_.init_function = value;
      if (tag == DT_FINI) img_.fini_function = value;
    }
  }

  // A symbol table; a malformed entry stays in it as an empty symbol, so that the indices
  // of the relocations keep their meaning.
  bool read_symbols(size_t index, std::vector<symbol> *out) {
    const section &s = img_.sections[index];
    std::string table = section_label(index);
    if (s.entsize != SYM_SIZE || s.size % SYM_SIZE != 0) {
      warn(table + ": symbol entry size is not 16: table left out");
      return false;
    }
    if (s.link == 0 || s.link >= img_.sections.size() || img_.sections[s.link].type != SHT_STRTAB) {
      warn(table + ": string table index " + std::to_string(s.link) +
           " out of range: table left out");
      return false;
    }
    size_t count = s.size / SYM_SIZE;
    out->assign(count, symbol());
    for (size_t i = 0; i < count; ++i) {
      uint64_t at = s.offset + uint64_t(i) * SYM_SIZE;
      symbol sym;
      std::string label = "symbol " + std::to_string(i);
      if (!string_at(s.link, in_.u32(at), &sym.name)) {
        fault(table, label + ": name out of range");
        continue;
      }
      sym.name = sym.name.substr(0, sym.name.find('@'));
      sym.value = in_.u32(at + 4);
      sym.size = in_.u32(at + 8);
      uint8_t info = img_.bytes[at + 12];
      sym.type = info & 0xF;
      sym.bind = info >> 4;
      sym.shndx = in_.u16(at + 14);
      if (sym.shndx != SHN_UNDEF && sym.shndx < SHN_LORESERVE && sym.shndx >= shnum_) {
        fault(table, label + ": section index " + std::to_string(sym.shndx) + " out of range");
        continue;
      }
      (*out)[i] = std::move(sym);
    }
    return true;
  }

  void symbol_tables() {
    for (size_t i = 1; i < img_.sections.size(); ++i) {
      uint32_t type = img_.sections[i].type;
      if (type == SHT_SYMTAB) read_symbols(i, &img_.symbols);
      if (type == SHT_DYNSYM && read_symbols(i, &img_.dynamic_symbols)) dynsym_index_ = uint32_t(i);
    }
  }

  void relocation_tables() {
    for (size_t i = 1; i < img_.sections.size(); ++i) {
      const section &s = img_.sections[i];
      if (s.type != SHT_REL) continue;
      std::string table = section_label(i);
      if (s.entsize != REL_SIZE || s.size % REL_SIZE != 0) {
        warn(table + ": relocation entry size is not 8: table left out");
        continue;
      }
      if (s.link >= img_.sections.size()) {
        warn(table + ": symbol table index " + std::to_string(s.link) +
             " out of range: table left out");
        continue;
      }
      // Only the dynamic relocations matter for an executable; others (of objects linked
      // with --emit-relocs) describe what the linker already did.
      if (s.link != dynsym_index_ || dynsym_index_ == 0) continue;
      size_t count = s.size / REL_SIZE;
      for (size_t k = 0; k < count; ++k) {
        uint64_t at = s.offset + uint64_t(k) * REL_SIZE;
        relocation r;
        r.offset = in_.u32(at);
        uint32_t info = in_.u32(at + 4);
        r.type = uint8_t(info & 0xFF);
        // Every relocation but the empty one patches a dword at its offset.
        if (r.type != R_386_NONE && r.offset > 0xFFFFFFFCu) {
          fault(table, "relocation " + std::to_string(k) + ": offset " + hex(r.offset) +
                           " wraps around the address space");
          continue;
        }
        uint32_t sym = info >> 8;
        if (sym >= img_.dynamic_symbols.size()) {
          fault(table, "relocation " + std::to_string(k) + ": symbol index " + std::to_string(sym) +
                           " out of range");
          continue;
        }
        r.symbol = sym == 0 ? -1 : int(sym);
        img_.relocations.push_back(r);
      }
    }
  }
};

}  // namespace

bool image::loaded_at_zero() const {
  for (const load_segment &l : loads)
    if (l.vaddr == 0) return true;
  return false;
}

const uint8_t *image::file_bytes(uint32_t addr, uint32_t size) const {
  for (const load_segment &l : loads) {
    if (addr < l.vaddr || uint64_t(addr) + size > uint64_t(l.vaddr) + l.filesz) continue;
    return bytes.data() + l.offset + (addr - l.vaddr);
  }
  return nullptr;
}

bool parse_image(std::vector<uint8_t> bytes, image *out, std::string *error) {
  return parser(std::move(bytes), out).run(error);
}

bool read_image(const std::string &path, image *out, std::string *error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot open " + path;
    return false;
  }
  file.seekg(0, std::ios::end);
  std::streamoff size = file.tellg();
  if (size < 0 || uint64_t(size) > MAX_FILE_SIZE) {
    *error = size < 0 ? "cannot read " + path : "file too large for a 32-bit executable";
    return false;
  }
  file.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!bytes.empty() && !file.read(reinterpret_cast<char *>(bytes.data()), size)) {
    *error = "cannot read " + path;
    return false;
  }
  return parse_image(std::move(bytes), out, error);
}

}  // namespace elf32
