// Laying builder fields out as a structure: dropped overlaps, alignment halving and its code,
// arrays sized by the next typed field, gap members.
#include <gtest/gtest.h>

#include <string>

#include "builder/struct_layout.hpp"
#include "support/two_segment_database.hpp"

namespace {

// Turns short field specs into builder fields, lays them out with layout_fields, fills the holes
// with fill_gaps and compares the members as text. The order of the two calls matters: the
// alignment code comes from the typed fields, before the _BYTE gap members exist. The
// description's N holds both that code and the member count, which are read back separately.
struct field_spec {
  uint32_t offset;
  type_t type;
  bool is_array = false;
  bool enabled = true;
};

struct layout_case {
  const char *what;
  // The alignment to start from; field offsets that do not fit it bring it down.
  uint32_t default_align;
  std::vector<field_spec> fields;
  const char *members;  // "offset:size:name:type" per member, gaps included
  uint32_t align_code;
};

// Offsets and sizes print in decimal, while the generated names carry the offset in hex: the
// member at 12 is field_C and the one at 24 is field_18.
std::string describe(const strtype_info_t &desc) {
  std::string text;
  for (const udt_member_t &m : desc) {
    if (!text.empty()) text += ' ';
    text += std::to_string(m.offset) + ":" + std::to_string(m.size) + ":" + m.name.c_str() + ":" +
            m.type.print().c_str();
  }
  return text;
}

class struct_layout : public two_segment_database_test {};

TEST_F(struct_layout, table) {
  // Alignment 4 is halved until it divides the offsets: 2 brings it to 2, and 3 brings it to 1.
  // The int array at 8 skips the disabled field at 20 and runs to 24, so it has (24 - 8) / 4 = 4
  // elements. A dropped overlap has no say in the alignment: the char at 2 inside the int leaves
  // code 0.
  const layout_case cases[] = {
      {"gap after a char, code 0 since the gap comes after the alignment",
       4,
       {{0, BTF_INT}, {4, BTF_CHAR}, {12, BTF_INT}},
       "0:4:field_0:int 4:1:field_4:char 5:7:f5:_BYTE [7] 12:4:field_C:int",
       0},
      {"one-byte fields at 0 and 2 halve the alignment to 2",
       4,
       {{0, BTF_CHAR}, {2, BTF_CHAR}},
       "0:1:field_0:char 1:1:f1:_BYTE [1] 2:1:field_2:char",
       2},
      {"an odd offset halves it to 1",
       4,
       {{0, BTF_CHAR}, {3, BTF_CHAR}},
       "0:1:field_0:char 1:2:f1:_BYTE [2] 3:1:field_3:char",
       1},
      {"default alignment 0 never gives a code",
       0,
       {{0, BTF_CHAR}, {3, BTF_CHAR}},
       "0:1:field_0:char 1:2:f1:_BYTE [2] 3:1:field_3:char",
       0},
      {"a field inside the previous member is dropped",
       4,
       {{0, BTF_INT}, {2, BTF_CHAR}},
       "0:4:field_0:int",
       0},
      {"an array runs up to the next typed field",
       4,
       {{0, BTF_INT}, {8, BTF_INT, true}, {20, BTF_CHAR, false, false}, {24, BTF_INT}},
       "0:4:field_0:int 4:4:f4:_BYTE [4] 8:16:field_8:int [4] 24:4:field_18:int",
       0},
      {"an array without a next typed field stays one element",
       4,
       {{8, BTF_INT, true}},
       "0:8:f0:_BYTE [8] 8:4:field_8:int",
       0},
      {"a field whose candidates are all disabled gives no member",
       4,
       {{0, BTF_INT}, {4, BTF_INT, false, false}, {8, BTF_INT}},
       "0:4:field_0:int 4:4:f4:_BYTE [4] 8:4:field_8:int",
       0},
  };
  for (const layout_case &c : cases) {
    new_struc_t b;
    for (const field_spec &f : c.fields) {
      scan_info_v2_t &field = b.field_at(f.offset);
      b.add_candidate(field, typestring(qtype(1, f.type)));
      field.is_array = f.is_array;
      // toggle_candidate wants the field's position in the map, not its offset, hence the distance
      // from begin().
      if (!f.enabled)
        b.toggle_candidate(int(std::distance(b.fields.begin(), b.fields.find(f.offset))), 0);
    }
    strtype_info_t desc;
    layout_fields(b.fields.begin(), b.fields.end(), 0, c.default_align, &desc);
    ASSERT_TRUE(fill_gaps(&desc)) << c.what;
    EXPECT_EQ(describe(desc), c.members) << c.what;
    EXPECT_EQ(align_code_of(desc.N), c.align_code) << c.what;
    // The count in N must include the gap members: the first row has three fields but four
    // members.
    EXPECT_EQ(member_count_of(desc.N), desc.size()) << c.what;
  }
}

TEST_F(struct_layout, a_range_is_laid_out_from_its_first_field) {
  new_struc_t b;
  for (uint32_t off : {0u, 16u, 18u, 24u})
    b.add_candidate(b.field_at(off), typestring(qtype(1, BTF_INT16)));
  strtype_info_t desc;
  auto first = b.fields.find(16), end = b.fields.find(24);
  // The end is exclusive, so the field at 24 stays out. Offsets and names are relative to the base
  // 16: the field at 18 becomes field_2, and that 2 lowers the alignment from 4 to 2.
  layout_fields(first, end, 16, 4, &desc);
  ASSERT_TRUE(fill_gaps(&desc));
  EXPECT_EQ(describe(desc), "0:2:field_0:__int16 2:2:field_2:__int16");
  EXPECT_EQ(align_code_of(desc.N), 2u);
}

TEST_F(struct_layout, overlapping_members_are_refused_by_the_gap_filler) {
  strtype_info_t desc;
  udt_member_t a, b;
  // Pushed by hand because layout_fields would drop the second member: the first covers bytes 0 to
  // 3 and the second starts at 2.
  a.offset = 0, a.size = 4, a.type = typestring(qtype(1, BTF_INT));
  b.offset = 2, b.size = 4, b.type = a.type;
  desc.push_back(a);
  desc.push_back(b);
  EXPECT_FALSE(fill_gaps(&desc));
}

}  // namespace
