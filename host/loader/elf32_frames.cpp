// libdw reads .eh_frame: dwarf_next_cfi walks its entries and links each frame description
// entry to its common information entry, whose augmentation says how the entry's address
// range is encoded. The range is decoded from that encoding and then confirmed by libdw
// itself: the frame it finds for the first address must start there.
#include "loader/elf32_frames.hpp"

#include <elfutils/libdw.h>
#include <libelf.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace elf32 {
namespace {

// Pointer encodings of the exception-handling frame format (DW_EH_PE_*).
constexpr uint8_t PE_OMIT = 0xFF, PE_ULEB128 = 0x01, PE_UDATA2 = 0x02, PE_UDATA4 = 0x03,
                  PE_UDATA8 = 0x04, PE_SLEB128 = 0x09, PE_SDATA2 = 0x0A, PE_SDATA4 = 0x0B,
                  PE_SDATA8 = 0x0C, PE_PCREL = 0x10;

const section *frame_section(const image &img) {
  for (const section &s : img.sections)
    if (s.name == ".eh_frame" && s.size != 0 && s.has_bytes()) return &s;
  return nullptr;
}

// Reads one value of encoding `enc` at [p, end); false when it does not fit or is not one a
// 32-bit file uses.
bool read_encoded(const uint8_t *&p, const uint8_t *end, uint8_t enc, int64_t *out) {
  auto fixed = [&](size_t n, bool is_signed) {
    if (size_t(end - p) < n) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
    if (is_signed && n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t(0) << (8 * n);
    p += n;
    *out = int64_t(v);
    return true;
  };
  auto leb = [&](bool is_signed) {
    uint64_t v = 0;
    unsigned shift = 0;
    uint8_t byte = 0x80;
    while (p < end && (byte & 0x80) && shift < 64) {
      byte = *p++;
      v |= uint64_t(byte & 0x7F) << shift;
      shift += 7;
    }
    if (byte & 0x80) return false;
    if (is_signed && shift < 64 && (byte & 0x40)) v |= ~uint64_t(0) << shift;
    *out = int64_t(v);
    return true;
  };
  switch (enc & 0x0F) {
    case 0:
      return fixed(4, false);  // an absolute pointer, 4 bytes in a 32-bit file
    case PE_ULEB128:
      return leb(false);
    case PE_UDATA2:
      return fixed(2, false);
    case PE_UDATA4:
      return fixed(4, false);
    case PE_UDATA8:
      return fixed(8, false);
    case PE_SLEB128:
      return leb(true);
    case PE_SDATA2:
      return fixed(2, true);
    case PE_SDATA4:
      return fixed(4, true);
    case PE_SDATA8:
      return fixed(8, true);
    default:
      return false;
  }
}

// The encoding of the address ranges of the entries that use `cie`: its 'R' augmentation,
// absolute pointers without one; PE_OMIT when its augmentation cannot be followed.
uint8_t range_encoding(const Dwarf_CIE &cie) {
  const char *aug = cie.augmentation;
  if (aug == nullptr || aug[0] != 'z') return aug != nullptr && aug[0] == 0 ? 0 : PE_OMIT;
  const uint8_t *p = cie.augmentation_data, *end = p + cie.augmentation_data_size;
  for (const char *c = aug + 1; *c; ++c) {
    int64_t ignored = 0;
    if (*c == 'R') return p < end ? *p : PE_OMIT;
    if (*c == 'L' && p < end) {
      ++p;
    } else if (*c == 'P' && p < end) {
      uint8_t enc = *p++;
      if (!read_encoded(p, end, enc, &ignored)) return PE_OMIT;
    } else if (*c != 'S' && *c != 'B') {
      return PE_OMIT;
    }
  }
  return 0;
}

struct raw_fde {
  Dwarf_Off cie;
  size_t at;  // offset of the encoded range in the section
  size_t end;
};

// The entries of .eh_frame, and their common entries' range encodings. Returns how many
// entries libdw could not read.
size_t read_entries(const section &s, const uint8_t *bytes, std::vector<raw_fde> *fdes,
                    std::map<Dwarf_Off, uint8_t> *encodings) {
  static const unsigned char ident[EI_NIDENT] = {0x7F,       'E',         'L',       'F',
                                                 ELFCLASS32, ELFDATA2LSB, EV_CURRENT};
  Elf_Data data{};
  data.d_buf = const_cast<uint8_t *>(bytes);  // only read
  data.d_size = s.size;
  data.d_type = ELF_T_BYTE;
  size_t bad = 0;
  for (Dwarf_Off off = 0; off < s.size;) {
    Dwarf_Off next = off;
    Dwarf_CFI_Entry entry;
    int r = dwarf_next_cfi(ident, &data, true, off, &next, &entry);
    if (r == 1) break;  // the terminator
    if (r != 0) {
      ++bad;
      if (next <= off) break;
    } else if (dwarf_cfi_cie_p(&entry)) {
      (*encodings)[off] = range_encoding(entry.cie);
    } else {
      size_t at = size_t(entry.fde.start - bytes), end = size_t(entry.fde.end - bytes);
      fdes->push_back({entry.fde.CIE_pointer, at, end});
    }
    off = next;
  }
  return bad;
}

// libdw's frame at `ea` starts there: `ea` is where a frame description entry begins.
bool frame_starts_at(Dwarf_CFI *cfi, uint32_t ea) {
  Dwarf_Frame *frame = nullptr;
  if (dwarf_cfi_addrframe(cfi, ea, &frame) != 0) return false;
  Dwarf_Addr start = 0, end = 0;
  bool signal = false;
  bool ok = dwarf_frame_info(frame, &start, &end, &signal) != -1 && start == ea;
  free(frame);
  return ok;
}

}  // namespace

bool read_frames(const image &img, std::vector<frame_range> *out, std::string *warning) {
  out->clear();
  const section *s = frame_section(img);
  if (s == nullptr) return true;
  const uint8_t *bytes = img.bytes.data() + s->offset;
  std::vector<raw_fde> fdes;
  std::map<Dwarf_Off, uint8_t> encodings;
  size_t bad = read_entries(*s, bytes, &fdes, &encodings);

  elf_version(EV_CURRENT);
  // libelf only reads the image it is given here.
  Elf *elf = elf_memory(reinterpret_cast<char *>(const_cast<uint8_t *>(img.bytes.data())),
                        img.bytes.size());
  Dwarf_CFI *cfi = elf ? dwarf_getcfi_elf(elf) : nullptr;
  for (const raw_fde &f : fdes) {
    auto enc = encodings.find(f.cie);
    if (enc == encodings.end() || enc->second == PE_OMIT || (enc->second & 0x70) > PE_PCREL ||
        cfi == nullptr) {
      ++bad;
      continue;
    }
    const uint8_t *p = bytes + f.at, *end = bytes + f.end;
    int64_t start = 0, size = 0;
    if (!read_encoded(p, end, enc->second, &start) ||
        !read_encoded(p, end, uint8_t(enc->second & 0x0F), &size)) {
      ++bad;
      continue;
    }
    if ((enc->second & 0x70) == PE_PCREL) start += int64_t(s->addr) + int64_t(f.at);
    start &= 0xFFFFFFFF;
    if (size <= 0 || start + size > 0x100000000ll) continue;  // padding entries
    if (!frame_starts_at(cfi, uint32_t(start))) {
      ++bad;
      continue;
    }
    out->push_back({uint32_t(start), uint32_t(start + size)});
  }
  if (cfi) dwarf_cfi_end(cfi);
  if (elf) elf_end(elf);
  std::sort(out->begin(), out->end(),
            [](const frame_range &a, const frame_range &b) { return a.start < b.start; });
  // Entries that overlap the one before them describe nothing a function can own.
  std::vector<frame_range> kept;
  for (const frame_range &r : *out)
    if (kept.empty() || kept.back().end <= r.start) kept.push_back(r);
  out->swap(kept);
  if (bad == 0) return true;
  *warning = ".eh_frame: " + std::to_string(bad) + " malformed entries skipped";
  return false;
}

}  // namespace elf32
