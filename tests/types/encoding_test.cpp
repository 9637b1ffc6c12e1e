// Type strings: the variable-length numbers and the bytes declarations encode to.
#include "types_fixture.hpp"

TEST(TypeNumbers, DtAndDeRoundTripWithoutZeroBytes) {
  // Numbers are stored plus one, so 0x7E is the last to fit in one byte and 0x7F the first to need
  // two. 0x7FFE is the largest that can be encoded; 0x7FFF below must be refused.
  for (int n : {0, 1, 0x7E, 0x7F, 0x80, 0x3FFF, 0x7FFE}) {
    qtype t;
    ASSERT_TRUE(append_dt(&t, n));
    // Type strings are read as zero-terminated, so a zero byte inside a number would cut the
    // string short.
    EXPECT_EQ(t.find(type_t(0)), qtype::npos) << n;
    const type_t *p = t.c_str();
    EXPECT_EQ(get_dt(&p), n);
    // get_dt moves p past what it read; standing on the terminator shows that it consumed exactly
    // the bytes written.
    EXPECT_EQ(*p, 0) << "dt(" << n << ") left bytes unread";
  }
  qtype big;
  EXPECT_FALSE(append_dt(&big, 0x7FFF));
  for (uint32 n : {0u, 1u, 63u, 64u, 4095u, 4096u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    qtype t;
    append_de(&t, n);
    EXPECT_EQ(t.find(type_t(0)), qtype::npos) << n;
    const type_t *p = t.c_str();
    EXPECT_EQ(get_de(&p), n);
    EXPECT_EQ(*p, 0);
  }
}

TEST(TypeNumbers, MalformedInputIsRefused) {
  qtype truncated = bytes({0x85});  // a two-byte dt missing its second byte
  const type_t *p = truncated.c_str();
  EXPECT_EQ(get_dt(&p), -1);
  qtype name = bytes({0x05, 'a', 'b'});  // p_string claims 4 characters, has 2
  p = name.c_str();
  qstring s;
  EXPECT_FALSE(get_name_from_pstring(&p, &s));
  // Each string ends too early or holds an impossible length: a pointer without a target, a
  // function announcing one argument that is absent, a structure of two members (0x11 is 16 plus
  // one, and 16 is 2 << 3) with one given, an array without an element type, and a type name of
  // length zero.
  for (const qtype &bad :
       {bytes({BT_PTR}), bytes({BT_FUNC, CM_CC_CDECL, BTF_INT, 0x02}),
        bytes({BTF_STRUCT, 0x11, BTF_INT}), bytes({0x1B, 0x03}), bytes({BTF_TYPEDEF, 0x01})})
    EXPECT_EQ(skip_type(nullptr, bad.c_str()), nullptr);
}

class EncodingTest : public TypesTest {};

TEST_F(EncodingTest, DeclarationsEncodeToTheHostLayout) {
  define("typedef int MYINT; struct X { int a; };");
  // Counts and lengths are stored plus one here too. "int a[2][3]" is an array byte, 3 for two
  // elements, another array byte, 4 for three elements, then int; MYINT has five letters and so
  // the length byte 6.
  struct {
    const char *decl;
    qtype expected;
  } cases[] = {
      {"char c", bytes({0x32})},
      {"_BYTE b", bytes({0x11})},
      {"_WORD w", bytes({0x10})},
      {"_DWORD d", bytes({0x21})},
      {"_QWORD q", bytes({0x20})},
      {"int i", bytes({0x07})},
      {"unsigned int u", bytes({0x27})},
      {"unsigned char uc", bytes({0x22})},
      {"__int32 l", bytes({0x14})},
      {"const char *s", bytes({BT_PTR, 0x72})},
      {"char *const s", bytes({BT_PTR | BTM_CONST, 0x32})},
      {"struct X *p", bytes({BT_PTR, 0x0D, 0x01, 0x02, 'X'})},
      {"union U u", bytes({0x1D, 0x01, 0x02, 'U'})},
      {"MYINT m", bytes({0x3D, 0x06, 'M', 'Y', 'I', 'N', 'T'})},
      {"#1 n", bytes({0x3D, 0x03, '#', '1'})},
      {"int a[2][3]", bytes({0x1B, 0x03, 0x1B, 0x04, 0x07})},
      {"int f(int, char)", bytes({0x0C, 0x30, 0x07, 0x03, 0x07, 0x32})},
      {"int __cdecl f(int, ...)", bytes({0x0C, 0x40, 0x07, 0x02, 0x07})},
      {"void __stdcall f()", bytes({0x0C, 0x50, 0x01, 0x01})},
      {"int __usercall f@<eax>(int a@<ecx>, int b)",
       bytes({0x0C, 0xF0, 0x07, 0x03, 0x01, 0x03, 0x07, 0x03, 0x02, 0x07, 0x02, 0x40})},
  };
  for (const auto &c : cases) EXPECT_EQ(parse(c.decl), c.expected) << c.decl;
}

TEST_F(EncodingTest, StructDefinitionCarriesMembersAndNames) {
  qstring name;
  qtype fields;
  // The definition is split in two: the type string holds the layout, while member names go to
  // fields, each preceded by its length plus one.
  qtype t = parse("#pragma pack(push, 2)\nstruct S { int a; char b[4]; };", &name, &fields, PT_TYP);
  EXPECT_EQ(name, "S");
  // 2 members, alignment code log2(2) + 1 = 2: N = (2 << 3) | 2 = 18, dt(18) = 19.
  EXPECT_EQ(t, bytes({0x0D, 19, 0x07, 0x1B, 0x05, 0x32}));
  EXPECT_EQ(fields, bytes({0x02, 'a', 0x02, 'b'}));
  qstring ref;
  qtype sref = make_struct_ref("S", false);
  ASSERT_TRUE(get_type_ref_name(sref.c_str(), &ref));
  EXPECT_EQ(ref, "S");
  EXPECT_FALSE(get_type_ref_name(t.c_str(), &ref));  // a definition is no reference
}
