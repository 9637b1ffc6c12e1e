// Pascal short strings as the Delphi class reader takes them: the length byte, the
// characters read, the string item made over bytes that were defined otherwise, and the
// length of a name that runs into the next item.
#include <cstring>

#include "kernel_fixture.hpp"
#include "xref.hpp"

using pascal_strings_test = kernel_test;

namespace {
void put_pascal(ea_t ea, const char *text) {
  put_byte(ea, uint32(std::strlen(text)));
  put_many_bytes(ea + 1, text, std::strlen(text));
}
}  // namespace

TEST_F(pascal_strings_test, read_define_and_measure) {
  constexpr ea_t name = DATA_START + 0x20;
  put_pascal(name, "TShape");
  ASSERT_TRUE(doDwrd(name + 4, 4));  // a wrong definition over the string's bytes

  char buf[1024];
  size_t used = 99;
  ASSERT_TRUE(
      get_ascii_contents2(name, get_byte(name) + 1, ASCSTR_PASCAL, buf, sizeof(buf), &used));
  EXPECT_STREQ(buf, "TShape");
  EXPECT_EQ(used, 6u);  // characters, not the length byte

  EXPECT_EQ(get_max_ascii_length(name, ASCSTR_PASCAL, 0), 0u) << "runs into the dword item";
  EXPECT_EQ(get_max_ascii_length(name, ASCSTR_PASCAL, ALOPT_IGNHEADS), 7u);

  ASSERT_TRUE(do_unknown_range(name, used + 1, DOUNK_SIMPLE));
  EXPECT_FALSE(isDwrd(getFlags(name + 4)));
  ASSERT_TRUE(make_ascii_string(name, used + 1, ASCSTR_PASCAL));
  EXPECT_TRUE(isASCII(getFlags(name)));
  EXPECT_EQ(get_item_size(name), 7u);

  // A buffer too small keeps what fits, terminated.
  char small[4];
  ASSERT_TRUE(get_ascii_contents2(name, 7, ASCSTR_PASCAL, small, sizeof(small), &used));
  EXPECT_STREQ(small, "TSh");
  EXPECT_EQ(used, 3u);
  // Bytes without a value (beyond the loaded ones) read as nothing.
  EXPECT_FALSE(get_ascii_contents2(TEXT_START, 4, ASCSTR_PASCAL, buf, sizeof(buf), &used));
  EXPECT_EQ(used, 0u);
}

TEST_F(pascal_strings_test, offset_data_refers_to_its_target) {
  constexpr ea_t header = DATA_START + 0x100, target = DATA_START + 0x200;
  put_long(header, target);
  put_long(header + 4, 0x12345678);  // no address of the database
  ASSERT_TRUE(do_data_ex(header, dwrdflag() | offflag(), 4, BADADDR));
  ASSERT_TRUE(do_data_ex(header + 4, dwrdflag() | offflag(), 4, BADADDR));
  EXPECT_TRUE(isOff0(getFlags(header)));
  EXPECT_EQ(get_first_dref_to(target), header);
  EXPECT_TRUE(has_any_name(getFlags(target))) << "a referenced address has a dummy name";
  EXPECT_EQ(get_first_dref_to(0x12345678), BADADDR);
}
