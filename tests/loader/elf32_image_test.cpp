// Reading ELF32 files: the sample program reads back as what it is, and every corruption of
// it (or a tiny hand-made header) is refused with the message that names the fault.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "elf_fixture.hpp"
#include "loader/elf32_image.hpp"

namespace {

using elf32::image;

TEST(Elf32Image, ReadsTheSampleProgram) {
  image img;
  std::string error;
  ASSERT_TRUE(elf32::read_image(sample_elf_path(), &img, &error)) << error;
  EXPECT_EQ(img.type, elf32::ET_EXEC);
  EXPECT_EQ(img.loads.size(), 4u);
  const elf32::section *text = find_section(img, ".text");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->executable());
  EXPECT_TRUE(img.entry >= text->addr && img.entry < text->addr + text->size);
  auto has_symbol = [&](const std::vector<elf32::symbol> &table, const char *name) {
    for (const auto &s : table)
      if (s.name == name) return true;
    return false;
  };
  EXPECT_TRUE(has_symbol(img.symbols, "main"));
  EXPECT_TRUE(has_symbol(img.symbols, "_ZTV7derived"));
  // Version suffixes are not part of the names.
  EXPECT_TRUE(has_symbol(img.symbols, "printf"));
  EXPECT_FALSE(has_symbol(img.symbols, "printf@GLIBC_2.0"));
  bool jump_slot_to_printf = false;
  for (const auto &r : img.relocations)
    if (r.type == elf32::R_386_JUMP_SLOT && r.symbol >= 0 &&
        img.dynamic_symbols[size_t(r.symbol)].name == "printf")
      jump_slot_to_printf = true;
  EXPECT_TRUE(jump_slot_to_printf);
}

TEST(Elf32Image, MissingFileIsReported) {
  image img;
  std::string error;
  EXPECT_FALSE(elf32::read_image("/nonexistent/file.elf", &img, &error));
  EXPECT_EQ(error, "cannot open /nonexistent/file.elf");
}

// Each bad file is the sample with one corruption, or a tiny header made by hand. Faults of
// the headers refuse the file; a damaged entry is left out with one warning line naming it.
TEST(Elf32Image, RejectsBadHeadersAndLeavesOutBadEntries) {
  for (const bad_elf_case &c : bad_elf_cases()) {
    SCOPED_TRACE(c.what);
    image img;
    std::string error;
    EXPECT_EQ(elf32::parse_image(c.bytes, &img, &error), c.loads) << error;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(img.warnings, c.warnings);
  }
}

}  // namespace
