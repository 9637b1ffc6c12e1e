// The local type library and the type information of addresses.
#include "segment.hpp"
#include "types_fixture.hpp"

// Exercises storing types in the local library by name and by ordinal, and attaching types to
// addresses. The first test follows a few types through adding, replacing, deleting and restoring,
// and its steps build on each other, because each expected ordinal depends on what was stored
// before. The second attaches prototypes to functions and checks how stored types, thunk targets
// and guesses decide what a function's type is.
class LibraryTest : public TypesTest {};

TEST_F(LibraryTest, NamedAndNumberedTypes) {
  // T1 and T2 are the first types stored here and get the ordinals 1 and 2, on which the checks
  // below rely.
  qtype i = bytes({BTF_INT}), c = bytes({BTF_CHAR});
  ASSERT_TRUE(set_named_type(idati, "T1", NTF_TYPE, i.c_str()));
  ASSERT_TRUE(set_named_type(idati, "T2", NTF_TYPE, c.c_str()));
  EXPECT_FALSE(set_named_type(idati, "T1", NTF_TYPE, c.c_str()));  // taken without NTF_REPLACE
  EXPECT_FALSE(set_named_type(idati, "bad name", NTF_TYPE, c.c_str()));
  EXPECT_FALSE(set_named_type(idati, "T3", NTF_TYPE, bytes({BT_PTR}).c_str()));  // malformed
  const type_t *t = nullptr;
  EXPECT_EQ(get_named_type(idati, "T1", NTF_TYPE, &t), 1);
  EXPECT_EQ(qtype(t), i);
  ASSERT_TRUE(set_named_type(idati, "T1", NTF_TYPE | NTF_REPLACE, c.c_str()));
  // "#1" addresses a type by ordinal. Finding the new contents there shows that replacing a type
  // keeps its ordinal.
  EXPECT_EQ(get_named_type(idati, "#1", NTF_TYPE, &t), 1);
  EXPECT_EQ(qtype(t), c);
  EXPECT_STREQ(get_numbered_type_name(idati, 2), "T2");
  // Deleting keeps the other ordinals where they are.
  ASSERT_TRUE(del_named_type(idati, "T1", NTF_TYPE));
  EXPECT_EQ(get_type_ordinal(idati, "T1"), 0u);
  EXPECT_EQ(get_type_ordinal(idati, "T2"), 2u);
  EXPECT_EQ(get_named_type(idati, "#1", NTF_TYPE), 0);
  // A new type goes after the highest ordinal, 3, and does not fill the hole that T1 left at 1.
  ASSERT_TRUE(set_named_type(idati, "T4", NTF_TYPE, i.c_str()));
  EXPECT_EQ(get_type_ordinal(idati, "T4"), 3u);
  // Database files put types back at their ordinals.
  EXPECT_TRUE(set_numbered_type(idati, 1, 0, "Back", i.c_str()));
  EXPECT_FALSE(set_numbered_type(idati, 2, 0, "Other", i.c_str()));
  EXPECT_EQ(get_type_ordinal(idati, "Back"), 1u);
  char buf[4];
  // The result is the length without the terminator: "#12" gives 3 and just fills the four bytes.
  // "#1234" would need six, so it gives 0, as does 0, which is no ordinal.
  EXPECT_EQ(create_numbered_type_name(12, buf, sizeof(buf)), 3u);
  EXPECT_STREQ(buf, "#12");
  EXPECT_EQ(create_numbered_type_name(1234, buf, sizeof(buf)), 0u);
  EXPECT_EQ(create_numbered_type_name(0, buf, sizeof(buf)), 0u);
  char wide[16];
  // The largest int32 has ten digits, which makes 11 characters with the "#".
  EXPECT_EQ(create_numbered_type_name(2147483647, wide, sizeof(wide)), 11u);
  EXPECT_STREQ(wide, "#2147483647");
  EXPECT_EQ(create_numbered_type_name(100, wide, 4), 0u) << "no room for the terminator";
  EXPECT_STREQ(wide, "");
}

TEST_F(LibraryTest, AddressTypesAndPrototypes) {
  ASSERT_TRUE(add_segm(0x1000, 0x2000, ".text", "CODE", 7));
  ASSERT_TRUE(add_func(0x1000, 0x1010));
  ASSERT_TRUE(add_func(0x1010, 0x1020, FUNC_THUNK));
  // The thunk gets its target now, but the target has no type yet; the guess further down has to
  // follow this link.
  ASSERT_TRUE(set_thunk_target(get_func(0x1010), 0x1000));
  ASSERT_TRUE(add_func(0x1020, 0x1030));
  qtype t, f;
  EXPECT_FALSE(get_tinfo(0x1000, &t, &f));
  // Nothing known: a trivial guess only.
  EXPECT_EQ(guess_func_tinfo(get_func(0x1000), &t, &f), GUESS_FUNC_TRIVIAL);
  char buf[128];
  print_type_to_one_line(buf, sizeof(buf), idati, t.c_str());
  EXPECT_STREQ(buf, "int __cdecl()");
  qtype proto, fields;
  ASSERT_TRUE(
      parse_decl(idati, "int __stdcall f(int a)", nullptr, &proto, &fields, PT_VAR | PT_SIL));
  // 0x5000 lies outside the only segment, so there is nothing to attach a type to.
  EXPECT_FALSE(apply_tinfo(idati, 0x5000, proto.c_str(), fields.c_str(), TINFO_DEFINITE));
  EXPECT_FALSE(apply_tinfo(idati, 0x1000, bytes({BT_PTR}).c_str(), nullptr, TINFO_DEFINITE));
  ASSERT_TRUE(apply_tinfo(idati, 0x1000, proto.c_str(), fields.c_str(), TINFO_DEFINITE));
  ASSERT_TRUE(get_tinfo(0x1000, &t, &f));
  EXPECT_EQ(t, proto);
  EXPECT_EQ(f, fields);
  // With a type stored at the address, the same call that gave a trivial guess now returns that
  // type and GUESS_FUNC_OK.
  EXPECT_EQ(guess_func_tinfo(get_func(0x1000), &t, &f), GUESS_FUNC_OK);
  EXPECT_EQ(t, proto);
  // A thunk has the prototype of its target.
  EXPECT_EQ(guess_func_tinfo(get_func(0x1010), &t, &f), GUESS_FUNC_OK);
  EXPECT_EQ(t, proto);
  // A guess does not override a definite type; a definite type does.
  qtype other = bytes({BT_FUNC, CM_CC_CDECL, BTF_VOID, 0x01});
  EXPECT_FALSE(apply_tinfo(idati, 0x1000, other.c_str(), nullptr, TINFO_GUESSED));
  // The same guess is accepted here, since 0x1020 has no type that it could override.
  EXPECT_TRUE(apply_tinfo(idati, 0x1020, other.c_str(), nullptr, TINFO_GUESSED));
  EXPECT_TRUE(apply_tinfo(idati, 0x1000, other.c_str(), nullptr, TINFO_DEFINITE));
  ASSERT_TRUE(get_tinfo(0x1000, &t, &f));
  EXPECT_EQ(t, other);
  EXPECT_TRUE(del_tinfo(0x1000));
  EXPECT_FALSE(get_tinfo(0x1000, &t, &f));
  EXPECT_EQ(guess_func_tinfo(nullptr, &t, &f), GUESS_FUNC_FAILED);
}
