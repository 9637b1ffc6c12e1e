// Section names become segment names; one of other bytes than printable text (a damaged or
// hostile file) names its segment as a section without a name does, so that the database
// can be saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "elf_fixture.hpp"
#include "kernel/database.hpp"
#include "loader.hpp"
#include "loader/elf32.hpp"
#include "segment.hpp"
#include "support/unique_temp_path.hpp"

namespace {

uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// The sample program with the name of its .data section overwritten by `name` (no longer
// than ".data").
std::vector<uint8_t> renamed_data_section(const std::string &name, size_t *index) {
  std::vector<uint8_t> bytes = sample_elf_bytes();
  elf32::image img;
  std::string error;
  EXPECT_TRUE(elf32::parse_image(bytes, &img, &error)) << error;
  *index = 0;
  for (size_t i = 0; i < img.sections.size(); ++i)
    if (img.sections[i].name == ".data") *index = i;
  EXPECT_NE(*index, 0u);
  uint32_t shoff = get32(bytes, 32);
  uint32_t strings = get32(bytes, shoff + 40 * (bytes[50] | bytes[51] << 8) + 16);
  uint32_t at = strings + get32(bytes, shoff + 40 * uint32_t(*index));
  EXPECT_EQ(std::memcmp(&bytes[at], ".data", 6), 0);
  std::memset(&bytes[at], 0, 6);
  std::memcpy(&bytes[at], name.data(), name.size());
  return bytes;
}

TEST(Elf32SectionNames, ANameOfOtherBytesThanTextNamesTheSegmentByItsSection) {
  struct {
    const char *what;
    std::string name;
    bool kept;
  } cases[] = {
      {"bytes of no encoding", "\x92\x08", false},
      {"a control character", ".d\x01t", false},
      {"a byte past ASCII", ".d\xE9t", false},
      {"printable text", ".my#d", true},
  };
  std::string elf = unique_temp_path("names.elf"), saved = unique_temp_path("names.qdb");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    size_t index = 0;
    std::vector<uint8_t> bytes = renamed_data_section(c.name, &index);
    std::ofstream(elf, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    qstring error;
    ASSERT_TRUE(open_database(elf.c_str(), &error)) << error;
    std::string expected = c.kept ? c.name : "seg" + std::to_string(index);
    segment_t *seg = get_segm_by_name(expected.c_str());
    ASSERT_NE(seg, nullptr) << expected;
    EXPECT_NE(get_segm_by_name(".text"), nullptr);  // the others keep their names
    // The database with that segment saves and opens again.
    ASSERT_TRUE(save_database(saved.c_str(), &error)) << error;
    ea_t start = seg->startEA;
    ASSERT_TRUE(open_database(saved.c_str(), &error)) << error;
    ASSERT_NE(get_segm_by_name(expected.c_str()), nullptr);
    EXPECT_EQ(get_segm_by_name(expected.c_str())->startEA, start);
    close_database();
  }
  std::remove(elf.c_str());
  std::remove(saved.c_str());
}

}  // namespace
