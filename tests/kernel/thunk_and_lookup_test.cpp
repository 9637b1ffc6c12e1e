// What the class and structure commands read from the kernel: the function pointer a thunk
// jumps through, structure names as names in use, and the type an untyped member implies.
#include "kernel_fixture.hpp"
#include "name.hpp"
#include "struct.hpp"
#include "typeinf.hpp"
#include "xref.hpp"

using thunk_and_lookup_test = kernel_test;

TEST_F(thunk_and_lookup_test, thunk_target_and_the_pointer_it_jumps_through) {
  // One ordinary function, two thunks that lead to it, and the data slot that the second thunk
  // jumps through.
  constexpr ea_t target = TEXT_START + 0x100, direct = TEXT_START + 0x200,
                 indirect = TEXT_START + 0x300, pointer = DATA_START + 0x40;
  ASSERT_TRUE(add_func(target, target + 0x10));
  // jmp target
  ASSERT_TRUE(add_func(direct, direct + 5, FUNC_THUNK));
  // The target is recorded on the function explicitly, for both thunks. What differs is the
  // reference each one has: a code reference to the target here, a data reference to the pointer
  // below.
  ASSERT_TRUE(set_thunk_target(get_func(direct), target));
  ASSERT_TRUE(add_cref(direct, target, fl_JN));
  // jmp [pointer]: the jump reads the pointer, which holds the target
  put_long(pointer, target);
  ASSERT_TRUE(doDwrd(pointer, 4));
  ASSERT_TRUE(add_func(indirect, indirect + 6, FUNC_THUNK));
  ASSERT_TRUE(set_thunk_target(get_func(indirect), target));
  ASSERT_TRUE(add_dref(indirect, pointer, dr_R));

  // Starts as 0, not BADADDR, so the checks prove that the call writes BADADDR itself when there
  // is no pointer. It is set to 0 again before the last call for the same reason.
  ea_t fptr = 0;
  EXPECT_EQ(calc_thunk_func_target(get_func(direct), &fptr), target);
  EXPECT_EQ(fptr, BADADDR);
  EXPECT_EQ(calc_thunk_func_target(get_func(indirect), &fptr), target);
  EXPECT_EQ(fptr, pointer);
  fptr = 0;
  EXPECT_EQ(calc_thunk_func_target(get_func(target), &fptr), BADADDR);  // no thunk
  EXPECT_EQ(fptr, BADADDR);
}

TEST_F(thunk_and_lookup_test, structure_names_are_names_in_use) {
  tid_t id = add_struc(BADADDR, "Shape_obj_1");
  ASSERT_NE(id, BADADDR);
  // For a structure the lookup returns its id where an address would otherwise stand.
  EXPECT_EQ(get_name_ea(BADADDR, "Shape_obj_1"), id);
  EXPECT_EQ(get_name_ea(BADADDR, "Shape_obj_2"), BADADDR);
  // No address can take it while the structure holds it.
  EXPECT_FALSE(set_name(DATA_START, "Shape_obj_1"));
  EXPECT_EQ(get_name_ea(BADADDR, "Shape_obj_1"), id);
  // Renaming releases the old name and takes the new one in a single step, so both lookups change.
  ASSERT_TRUE(set_struc_name(id, "Shape_obj_3"));
  EXPECT_EQ(get_name_ea(BADADDR, "Shape_obj_1"), BADADDR);
  EXPECT_EQ(get_name_ea(BADADDR, "Shape_obj_3"), id);
}

TEST_F(thunk_and_lookup_test, true_names_are_user_or_dummy_names_never_demangled) {
  ASSERT_TRUE(add_func(TEXT_START, TEXT_START + 0x10));
  ASSERT_TRUE(add_func(TEXT_START + 0x10, TEXT_START + 0x20));
  ASSERT_TRUE(set_name(TEXT_START + 0x10, "_ZN5Shape4areaEv"));
  char buf[64];
  ASSERT_NE(get_true_name(BADADDR, TEXT_START, buf, sizeof(buf)), nullptr);
  // The function was never named, so the name is made from its address, TEXT_START being 0x401000.
  EXPECT_STREQ(buf, "sub_401000");
  ASSERT_NE(get_true_name(BADADDR, TEXT_START + 0x10, buf, sizeof(buf)), nullptr);
  EXPECT_STREQ(buf, "_ZN5Shape4areaEv");
  EXPECT_EQ(get_true_name(BADADDR, DATA_START + 3, buf, sizeof(buf)), nullptr);  // no name
}

TEST_F(thunk_and_lookup_test, member_types_given_or_guessed_from_the_flags) {
  tid_t inner = add_struc(BADADDR, "inner");
  ASSERT_EQ(add_struc_member(get_struc(inner), "x", 0, dwrdflag(), nullptr, 4),
            STRUC_ERROR_MEMBER_OK);
  struc_t *s = get_struc(add_struc(BADADDR, "outer"));
  ASSERT_NE(s, nullptr);
  opinfo_t embedded;
  // inner holds one dword, so the 4-byte member in the table below is exactly one of it.
  embedded.tid = inner;
  // The guess divides the member's size by the element size of its flags: 7 bytes give _BYTE[7], 8
  // bytes of dwords give _DWORD[2], and 6 bytes of dwords don't divide evenly, so there is no
  // type. A dword marked as an offset becomes a pointer instead of a number.
  struct {
    const char *name;
    flags_t flag;
    const opinfo_t *mt;
    asize_t size;
    const char *guess;  // printed, nullptr: no type
  } cases[] = {
      {"b", byteflag(), nullptr, 1, "_BYTE b"},
      {"gap", byteflag(), nullptr, 7, "_BYTE gap[7]"},
      {"w", wordflag(), nullptr, 2, "_WORD w"},
      {"d", dwrdflag(), nullptr, 4, "_DWORD d"},
      {"dd", dwrdflag(), nullptr, 8, "_DWORD dd[2]"},
      {"odd", dwrdflag(), nullptr, 6, nullptr},
      {"q", qwrdflag(), nullptr, 8, "_QWORD q"},
      {"p", dwrdflag() | FF_0OFF, nullptr, 4, "void *p"},
      {"s", asciflag(), nullptr, 5, "char s[5]"},
      {"in", struflag(), &embedded, 4, "inner in"},
  };
  // Members are packed without gaps, each starting where the one before ended: 0, 1, 8, 10, 14 and
  // so on.
  ea_t off = 0;
  for (const auto &c : cases) {
    ASSERT_EQ(add_struc_member(s, c.name, off, c.flag, c.mt, c.size), STRUC_ERROR_MEMBER_OK)
        << c.name;
    member_t *m = get_member(s, off);
    qtype type, fields;
    bool got = get_or_guess_member_tinfo(m, &type, &fields);
    EXPECT_EQ(got, c.guess != nullptr) << c.name;
    if (got && c.guess != nullptr) {
      // A type carries no name of its own; the member's name is passed in to print a whole
      // declaration.
      EXPECT_EQ(print_type(idati, type.c_str(), c.name), c.guess);
    }
    off += c.size;
  }
  // A type given to the member wins over the guess.
  qtype typed, tfields;
  qstring name;
  // The declared name x is parsed but not used afterwards. The pointer is 4 bytes, the size of d,
  // as the compatible mode requires.
  ASSERT_TRUE(parse_decl(idati, "int *x;", &name, &typed, &tfields, PT_VAR));
  member_t *d = get_member_by_name(s, "d");
  ASSERT_TRUE(set_member_tinfo(idati, s, d, 0, typed.c_str(), nullptr, SET_MEMTI_COMPATIBLE));
  qtype type;
  ASSERT_TRUE(get_or_guess_member_tinfo(get_member_by_name(s, "d"), &type, nullptr));
  EXPECT_EQ(print_type(idati, type.c_str(), "d"), "int *d");
}

TEST_F(thunk_and_lookup_test, offset_test_of_one_or_all_operands) {
  // any is what OPND_ALL should give: true as soon as one operand is an offset, not only when both
  // are. The third case sets operand 1 alone, so a test that looks just at operand 0 would fail
  // there.
  struct {
    flags_t flag;
    bool op0, op1, any;
  } cases[] = {
      {dwrdflag(), false, false, false},
      {dwrdflag() | FF_0OFF, true, false, true},
      {FF_CODE | FF_1OFF, false, true, true},
      {offflag(), true, true, true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(isOff(c.flag, 0), c.op0) << std::hex << c.flag;
    EXPECT_EQ(isOff(c.flag, 1), c.op1) << std::hex << c.flag;
    EXPECT_EQ(isOff(c.flag, OPND_ALL), c.any) << std::hex << c.flag;
  }
}
