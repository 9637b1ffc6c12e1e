// Names: identifier rules, dummy names of referenced addresses and function starts, lookups.
#include <cstring>

#include "kernel/output.hpp"
#include "kernel_fixture.hpp"
#include "name.hpp"
#include "netnode.hpp"
#include "struct.hpp"
#include "xref.hpp"

using names_test = kernel_test;

// Each name gets an address of its own, so a name accepted earlier cannot hide a refusal. The
// limit is exclusive: MAXNAMELEN characters are already too many. Member names are stricter than
// address names, which may hold a dot, as "$ok.name" does.
TEST_F(names_test, set_name_with_check_accepts_only_identifiers) {
  struct {
    const char *name;
    bool valid;
  } cases[] = {
      {"main", true},       {"_ZN5Shape4areaEv", true}, {"?area@Shape@@UAEHXZ", true},
      {"$ok.name", true},   {"Shape::area", false},     {"Shape::area()", false},
      {"area(int)", false}, {"two words", false},       {"9lives", false},
      {"", false},
  };
  ea_t ea = TEXT_START;
  for (const auto &c : cases) {
    ++ea;
    // The empty row makes no call; it only confirms that an untouched address has no user name.
    if (*c.name != '\0') {
      EXPECT_EQ(set_name(ea, c.name, SN_CHECK), c.valid) << c.name;
    }
    EXPECT_EQ(has_user_name(getFlags(ea)), c.valid) << c.name;
  }
  std::string too_long(MAXNAMELEN, 'a');
  EXPECT_FALSE(set_name(ea + 1, too_long.c_str(), SN_CHECK));
  EXPECT_FALSE(is_valid_member_name("a.b"));
}

// Each bad character becomes one underscore, so "::" and "()" turn into two each and the length
// stays the same.
TEST_F(names_test, nocheck_replaces_invalid_characters) {
  ASSERT_TRUE(set_name(TEXT_START, "Shape::area()", SN_NOCHECK));
  EXPECT_EQ(get_name_str(TEXT_START), "Shape__area__");
}

// The second address gets "f" only after the first has been renamed: a taken name is refused, not
// moved to the new address.
TEST_F(names_test, a_name_belongs_to_one_address) {
  ASSERT_TRUE(set_name(TEXT_START, "f", SN_CHECK));
  EXPECT_FALSE(set_name(TEXT_START + 4, "f", SN_CHECK));
  EXPECT_EQ(get_name_ea(BADADDR, "f"), TEXT_START);
  ASSERT_TRUE(set_name(TEXT_START, "g", SN_CHECK));  // renaming frees the old name
  EXPECT_EQ(get_name_ea(BADADDR, "f"), BADADDR);
  EXPECT_TRUE(set_name(TEXT_START + 4, "f", SN_CHECK));
}

// Address names and structure names are both netnode names: one name, one holder.
TEST_F(names_test, address_and_structure_names_share_one_name_space) {
  tid_t shape = add_struc(BADADDR, "Shape");
  ASSERT_NE(shape, BADADDR);
  EXPECT_FALSE(set_name(TEXT_START, "Shape", SN_CHECK)) << "a structure holds the name";
  EXPECT_FALSE(has_user_name(getFlags(TEXT_START)));
  // The refused call must leave the name with its holder, so the lookup still gives the
  // structure's id.
  EXPECT_EQ(get_name_ea(BADADDR, "Shape"), shape);

  ASSERT_TRUE(set_name(TEXT_START, "area", SN_CHECK));
  EXPECT_EQ(add_struc(BADADDR, "area"), BADADDR) << "a label holds the name";
  EXPECT_FALSE(set_struc_name(shape, "area"));
  EXPECT_EQ(get_struc_name(shape), "Shape");
  // The refused add_struc must not leave a nameless structure behind, so the count stays at one.
  EXPECT_EQ(get_struc_qty(), 1u);
  // Creation is allowed here, but the name is already held, so the existing node comes back; its
  // id is the address itself.
  EXPECT_EQ(netnode_check("area", 0, true), nodeidx_t(TEXT_START)) << "the address's netnode";

  netnode plain("plain_node", 0, true);
  EXPECT_FALSE(set_name(TEXT_START + 4, "plain_node", SN_CHECK)) << "any netnode's name";
  EXPECT_FALSE(plain.rename("area"));

  // Freed names are free for the other kind.
  ASSERT_TRUE(set_name(TEXT_START, "perimeter", SN_CHECK));
  // "area" came free when the address was renamed to "perimeter". In the same way "Shape" comes
  // free below, once the structure is called "Polygon".
  EXPECT_NE(add_struc(BADADDR, "area"), BADADDR);
  ASSERT_TRUE(set_struc_name(shape, "Polygon"));
  EXPECT_TRUE(set_name(TEXT_START + 8, "Shape", SN_CHECK));
}

// A refused name says why in the output window, unless the caller asked for silence.
TEST_F(names_test, a_refused_name_says_why_unless_told_not_to) {
  ASSERT_TRUE(set_name(TEXT_START, "taken", SN_CHECK));
  ASSERT_NE(add_struc(BADADDR, "Shape"), BADADDR);
  // The sink is a plain function pointer, so its lambda can capture nothing; a static pointer is
  // how it reaches `text`.
  static std::string *printed;
  std::string text;
  printed = &text;
  set_output_sink([](const char *t) { *printed += t; });
  // Replacing bad characters does not lift the rule of one holder: "Shape" is refused under
  // SN_NOCHECK too. "two words" appears only with SN_CHECK, since without the check it would be
  // repaired and accepted. 401004 in the messages is TEXT_START + 4.
  struct {
    const char *name;
    int flags;
    const char *message;
  } cases[] = {
      {"two words", SN_CHECK, "Cannot name 401004 'two words': it is not a valid name\n"},
      {"taken", SN_CHECK, "Cannot name 401004 'taken': the name is already in use\n"},
      {"Shape", SN_NOCHECK, "Cannot name 401004 'Shape': the name is already in use\n"},
      {"two words", SN_CHECK | SN_NOWARN, ""},
      {"taken", SN_NOCHECK | SN_NOWARN, ""},
  };
  for (const auto &c : cases) {
    text.clear();
    EXPECT_FALSE(set_name(TEXT_START + 4, c.name, c.flags)) << c.name;
    EXPECT_EQ(text, c.message) << c.name;
  }
  text.clear();
  EXPECT_TRUE(set_name(TEXT_START + 4, "fresh", SN_CHECK));
  // The sink points at the local `text`, so it has to be removed before the test returns. Use only
  // EXPECT checks between setting and removing it: a failing ASSERT would return early and leave
  // the pointer dangling.
  set_output_sink(nullptr);
  EXPECT_EQ(text, "");
}

// The prefix comes from the item at the address (off_, dword_, byte_, unk_ for unexplored bytes,
// loc_ for code, sub_ for a function start) and the rest is the address in hex. Apart from
// function starts, an address has such a name only while something refers to it.
TEST_F(names_test, dummy_names_follow_what_is_at_a_referenced_address) {
  ea_t off = DATA_START, dw = DATA_START + 8, by = DATA_START + 16, un = DATA_START + 20;
  put_long(off, TEXT_START);
  ASSERT_TRUE(do_data_ex(off, offflag() | dwrdflag(), 4, BADADDR));
  ASSERT_TRUE(doDwrd(dw, 4));
  ASSERT_TRUE(doByte(by, 1));
  ASSERT_TRUE(create_insn_item(TEXT_START + 0x10, 2));
  ASSERT_TRUE(create_insn_item(TEXT_START + 0xFC, 2));
  ASSERT_TRUE(add_func(TEXT_START, TEXT_START + 0x10));
  EXPECT_TRUE(has_any_name(getFlags(TEXT_START))) << "function starts are named";
  EXPECT_FALSE(has_any_name(getFlags(dw))) << "not referenced yet";
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (ea_t to : {off, dw, by, un, ea_t(TEXT_START + 0x10), ea_t(TEXT_START + 0xFC)})
    ASSERT_TRUE(add_dref(TEXT_START + 1, to, dr_R));
  struct {
    ea_t ea;
    const char *name;
  } expected[] = {{TEXT_START, "sub_401000"},
                  {TEXT_START + 0x10, "loc_401010"},
                  {off, "off_403000"},
                  {dw, "dword_403008"},
                  {by, "byte_403010"},
                  {un, "unk_403014"},
                  {TEXT_START + 0xFC, "loc_4010FC"}};
  for (const auto &e : expected) {
    char buf[64];
    EXPECT_TRUE(has_dummy_name(getFlags(e.ea))) << e.name;
    ASSERT_NE(get_name(BADADDR, e.ea, buf, sizeof(buf)), nullptr) << e.name;
    EXPECT_STREQ(buf, e.name);
    // The lookup must also work backwards: "dword_403008" was never set by anyone, yet it resolves
    // to 0x403008.
    EXPECT_EQ(get_name_ea(BADADDR, e.name), e.ea);
  }
  // This was the only reference to `dw`, so nothing is left to keep its name.
  del_dref(TEXT_START + 1, dw);
  EXPECT_FALSE(has_any_name(getFlags(dw))) << "the last reference took the dummy name along";
  ASSERT_TRUE(set_name(by, "counter"));
  EXPECT_TRUE(has_user_name(getFlags(by)));
  // The reference to `by` is still there, so removing the user name brings the dummy name back.
  ASSERT_TRUE(del_global_name(by));
  EXPECT_TRUE(has_dummy_name(getFlags(by)));
}

// The first argument of the lookup is the address it is made from. +2 lies inside the function and
// sees the name; +0x40 lies past its end at +0x20 and gets nullptr.
TEST_F(names_test, local_names_are_seen_from_their_function_only) {
  ASSERT_TRUE(add_func(TEXT_START, TEXT_START + 0x20));
  ASSERT_TRUE(set_name(TEXT_START + 8, "inner", SN_CHECK | SN_LOCAL));
  char buf[64];
  ASSERT_NE(get_name(TEXT_START + 2, TEXT_START + 8, buf, sizeof(buf)), nullptr);
  EXPECT_STREQ(buf, "inner");
  EXPECT_EQ(get_true_name(TEXT_START + 0x40, TEXT_START + 8, buf, sizeof(buf)), nullptr);
}

// The length returned leaves out the terminator, 13 for "Shape::area()". For a name that cannot be
// demangled the last argument decides: 1 gives -1, 0 falls back to the name as it stands.
TEST_F(names_test, demangled_names_plain_and_coloured) {
  ASSERT_TRUE(set_name(TEXT_START, "_ZN5Shape4areaEv"));
  ASSERT_TRUE(set_name(TEXT_START + 4, "plain"));
  char buf[128];
  EXPECT_EQ(
      get_demangled_name(BADADDR, TEXT_START, buf, sizeof(buf), inf.short_demnames, DEMNAM_NAME, 0),
      ssize_t(std::strlen("Shape::area()")));
  EXPECT_STREQ(buf, "Shape::area()");
  EXPECT_EQ(get_demangled_name(BADADDR, TEXT_START + 4, buf, sizeof(buf), 0, DEMNAM_NAME, 1), -1);
  EXPECT_GT(get_demangled_name(BADADDR, TEXT_START + 4, buf, sizeof(buf), 0, DEMNAM_NAME, 0), 0);
  EXPECT_STREQ(buf, "plain");
  ASSERT_GT(get_colored_demangled_name(BADADDR, TEXT_START, buf, sizeof(buf), 0, DEMNAM_NAME, 0),
            0);
  std::string visible;
  // A tag takes two bytes, the mark and its code: the inner step skips the code and the loop's own
  // step moves on to the next character.
  for (size_t i = 0; buf[i] != '\0'; ++i) {
    if (buf[i] == '\x01' || buf[i] == '\x02')
      ++i;  // a colour tag and its colour code
    else
      visible += buf[i];
  }
  EXPECT_EQ(visible, "Shape::area()");
  // Without this check, output with no colour tags at all would pass too.
  EXPECT_NE(std::string(buf), visible);
}
