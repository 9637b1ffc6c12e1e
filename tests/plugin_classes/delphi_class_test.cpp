// Delphi classes from their VMT headers: the header's data, the class structure with its
// published fields and "end", the table structure, labels, parents and field classes first,
// and the headers that stop a class: no name, a name too long, a name another item holds, a
// class met again while it is being built.
#include "classes/delphi_class.hpp"

#include "classes_fixture.hpp"

namespace {

constexpr ea_t F1 = TEXT_START, F2 = TEXT_START + 0x10;

struct published_field {
  uint32 offset;
  const char *name;
};

// A Delphi class laid out in the data segment from `base` on: its header at base, its virtual
// method table at base + 0x40, its name at base + 0x60, its field table at base + 0x80 and its
// field class table at base + 0xC0.
struct delphi_layout {
  ea_t base;
  ea_t header() const { return base; }
  ea_t vmt() const { return base + 0x40; }
  ea_t name() const { return base + 0x60; }
  ea_t fields() const { return base + 0x80; }
  ea_t types() const { return base + 0xC0; }
};

class delphi_class_test : public classes_test {
 protected:
  static void put_word(ea_t ea, ushort v) {
    put_byte(ea, v & 0xFF);
    put_byte(ea + 1, v >> 8);
  }
  // A Pascal string: its length byte, then the characters. Returns the address after it.
  static ea_t pascal(ea_t ea, const std::string &text) {
    put_byte(ea, uchar(text.size()));
    for (size_t i = 0; i < text.size(); ++i) put_byte(ea + 1 + ea_t(i), uchar(text[i]));
    return ea + 1 + ea_t(text.size());
  }
  // The header of class `name`, its table of F1 and F2, its published fields and the headers
  // of its field classes (no field class table when `with_types` is false).
  static delphi_layout delphi_class(ea_t base, const std::string &name, uint32 size,
                                    ea_t parent = 0, std::vector<published_field> fields = {},
                                    std::vector<ea_t> field_classes = {}, bool with_types = true) {
    delphi_layout l{base};
    put_long(l.header() + 0x00, l.vmt());
    put_long(l.header() + 0x14, fields.empty() ? 0 : l.fields());
    put_long(l.header() + 0x20, l.name());
    put_long(l.header() + 0x24, size);
    put_long(l.header() + 0x28, parent);
    put_long(l.vmt(), F1);
    put_long(l.vmt() + 4, F2);
    pascal(l.name(), name);
    if (!fields.empty()) {
      put_word(l.fields(), ushort(fields.size()));
      put_long(l.fields() + 2, with_types ? l.types() : 0);
      ea_t entry = l.fields() + 6;
      for (const published_field &f : fields) {
        put_long(entry, f.offset);
        put_word(entry + 4, 7);
        entry = pascal(entry + 6, f.name);
      }
      put_word(l.types(), ushort(field_classes.size()));
      for (size_t i = 0; i < field_classes.size(); ++i)
        put_long(l.types() + 2 + 4 * ea_t(i), field_classes[i]);
    }
    return l;
  }
  void SetUp() override {
    classes_test::SetUp();
    function(F1, "f1");
    function(F2, "f2");
  }
  // "offset name" for each member of the structure, in order; "<none>" without a structure.
  static std::vector<std::string> members(const char *struc_name) {
    struc_t *s = get_struc(get_struc_id(struc_name));
    if (s == nullptr) return {"<none>"};
    std::vector<std::string> out;
    for (size_t i = 0; i < s->memqty; ++i)
      out.push_back(qformat("%X %s", unsigned(s->members[i].soff),
                            get_member_name(s->members[i].id).c_str()));
    return out;
  }
  static std::string label(ea_t ea) { return get_name_str(ea); }
};

constexpr ea_t A = DATA_START + 0x100, B = DATA_START + 0x200, C = DATA_START + 0x300;

}  // namespace

TEST_F(delphi_class_test, a_class_with_its_table_and_published_fields) {
  delphi_layout foo = delphi_class(A, "TFoo", 12, 0, {{4, "FName"}});
  output_capture out;
  EXPECT_TRUE(create_delphi_class(foo.header()));
  EXPECT_EQ(out.text(), qformat("%08X: struct TFoo created\n", foo.header()));

  EXPECT_EQ(members("TFoo"), (std::vector<std::string>{"0 VT", "4 FName", "B end"}));
  EXPECT_EQ(get_struc_size(get_struc_id("TFoo")), 12u);
  EXPECT_EQ(members("TFoo_VT"), (std::vector<std::string>{"0 f1", "4 f2"}));
  EXPECT_EQ(struc_cmt(get_struc_id("TFoo_VT")), qformat("@0x%p", foo.vmt()));
  EXPECT_EQ(label(foo.header()), "TFoo_");
  EXPECT_EQ(label(foo.vmt()), "TFoo_VT_");
  EXPECT_EQ(label(foo.fields()), "TFoo_members");
  EXPECT_EQ(label(foo.types()), "TFoo_types");
  // The header's fields are data: offsets, and the instance size a plain dword.
  for (ea_t off : {0x00, 0x14, 0x20, 0x28})
    EXPECT_TRUE(isOff0(getFlags(foo.header() + off))) << off;
  EXPECT_TRUE(isDwrd(getFlags(foo.header() + 0x24)));
  EXPECT_FALSE(isOff0(getFlags(foo.header() + 0x24)));
  EXPECT_TRUE(isASCII(getFlags(foo.name())));
  EXPECT_EQ(get_item_size(foo.name()), 5u);

  // Once more: the same structures, members and labels.
  EXPECT_TRUE(create_delphi_class(foo.header()));
  EXPECT_EQ(members("TFoo"), (std::vector<std::string>{"0 VT", "4 FName", "B end"}));
  EXPECT_EQ(get_struc_qty(), 2u);
}

TEST_F(delphi_class_test, what_the_header_gives_the_structure) {
  struct shape_case {
    const char *what;
    uint32 size;
    std::vector<published_field> fields;
    bool with_types;
    bool self_is_name;
    std::vector<std::string> members;
  };
  const shape_case cases[] = {
      {"a field whose offset is above 65535 takes its low 16 bits",
       12,
       {{0x10004, "FLow"}},
       true,
       false,
       {"0 VT", "4 FLow", "B end"}},
      {"no field class table: no members from the fields",
       12,
       {{4, "FName"}},
       false,
       false,
       {"0 VT", "B end"}},
      {"a field covering the last byte keeps it; end gives way",
       12,
       {{8, "FLast"}},
       true,
       false,
       {"0 VT", "8 FLast"}},
      {"the self pointer at the name: no table structure, no VT", 8, {}, true, true, {"7 end"}},
      {"an instance size of 0: no end", 0, {}, true, false, {"0 VT"}},
  };
  for (const shape_case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    delphi_layout l = delphi_class(A, "TShape", c.size, 0, c.fields, {}, c.with_types);
    if (c.self_is_name) put_long(l.header(), l.name());
    ASSERT_TRUE(create_delphi_class(l.header()));
    EXPECT_EQ(members("TShape"), c.members);
    EXPECT_EQ(get_struc_id("TShape_VT") != BADADDR, !c.self_is_name);
    if (c.size != 0) {
      EXPECT_EQ(get_struc_size(get_struc_id("TShape")), c.size);
    }
  }
}

TEST_F(delphi_class_test, parents_and_field_classes_come_first) {
  delphi_class(A, "TGrand", 8);
  delphi_class(B, "TParent", 8, A);
  delphi_layout child = delphi_class(C, "TChild", 16, B, {{8, "FPart"}}, {A});
  output_capture out;
  EXPECT_TRUE(create_delphi_class(child.header()));
  // The child's structure is there before its fields; the grandparent, met again as the
  // field's class, was made already in this command.
  EXPECT_EQ(out.text(), qformat("%08X: struct TGrand created\n"
                                "%08X: struct TParent created\n"
                                "%08X: struct TChild created\n",
                                A, B, C));
  EXPECT_EQ(get_struc_idx(get_struc_id("TGrand")), 0u);
  EXPECT_EQ(members("TChild"), (std::vector<std::string>{"0 VT", "8 FPart", "F end"}));
  EXPECT_EQ(label(child.types() + 2), "");
  EXPECT_TRUE(isOff0(getFlags(child.types() + 2)));
}

TEST_F(delphi_class_test, a_class_met_again_while_being_built_is_not_entered_again) {
  // TA's field is of class TB, whose field is of class TA; TSelf has a field of its own class
  // and is its own parent.
  delphi_class(A, "TA", 8, 0, {{4, "FB"}}, {B});
  delphi_class(B, "TB", 8, 0, {{4, "FA"}}, {A});
  delphi_class(C, "TSelf", 8, C, {{4, "FSelf"}}, {C});
  output_capture out;
  EXPECT_TRUE(create_delphi_class(A));
  EXPECT_TRUE(create_delphi_class(C));
  EXPECT_EQ(out.text(), qformat("%08X: struct TA created\n"
                                "%08X: struct TB created\n"
                                "%08X: struct TSelf created\n",
                                A, B, C));
  EXPECT_EQ(members("TA"), (std::vector<std::string>{"0 VT", "4 FB"}));
  EXPECT_EQ(members("TB"), (std::vector<std::string>{"0 VT", "4 FA"}));
  EXPECT_EQ(members("TSelf"), (std::vector<std::string>{"0 VT", "4 FSelf"}));
}

TEST_F(delphi_class_test, a_class_named_many_times_over_is_created_once) {
  // Twelve classes, each listing the next one twice as its field class: met 2^11 times over
  // at the bottom, each is created once.
  constexpr int levels = 12;
  for (int i = 0; i < levels; ++i) {
    const ea_t next = A + 0x100 * ea_t(i + 1);
    std::vector<ea_t> field_classes;
    if (i + 1 < levels) field_classes = {next, next};
    delphi_class(A + 0x100 * ea_t(i), qformat("TL%d", i), 8, 0, {{4, "F"}}, field_classes);
  }
  output_capture out;
  EXPECT_TRUE(create_delphi_class(A));
  size_t created = 0;
  for (size_t at = out.text().find("created"); at != std::string::npos;
       at = out.text().find("created", at + 1))
    ++created;
  EXPECT_EQ(created, size_t(levels));
  // A new command creates them again.
  out.clear();
  EXPECT_TRUE(create_delphi_class(A));
  EXPECT_NE(out.text().find("struct TL11 created"), std::string::npos);
}

TEST_F(delphi_class_test, headers_that_stop_the_class) {
  struct stop_case {
    const char *what;
    std::string name;
    bool name_taken;
  };
  const stop_case cases[] = {
      {"an empty name", "", false},
      {"a name of 51 characters", std::string(51, 'T'), false},
      {"a name a label holds", "TTaken", true},
  };
  for (const stop_case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    delphi_class(A, "TParent", 8);
    delphi_layout l = delphi_class(B, c.name, 8, A);
    if (c.name_taken) {
      ASSERT_TRUE(set_name(DATA_START + 0x10, c.name.c_str()));
    }
    output_capture out;
    EXPECT_FALSE(create_delphi_class(l.header()));
    // The header's data and the parent stay.
    EXPECT_TRUE(isOff0(getFlags(l.header())));
    EXPECT_NE(get_struc_id("TParent"), BADADDR);
    EXPECT_EQ(out.text(), qformat("%08X: struct TParent created\n", A));
    EXPECT_EQ(get_struc_qty(), 2u);  // TParent and TParent_VT
  }
  // 50 characters is a name still.
  delphi_layout l = delphi_class(C, std::string(50, 'N'), 8);
  EXPECT_TRUE(create_delphi_class(l.header()));
  EXPECT_NE(get_struc_id(std::string(50, 'N').c_str()), BADADDR);
}

TEST_F(delphi_class_test, addresses_outside_the_database) {
  EXPECT_FALSE(create_delphi_class(BADADDR));
  EXPECT_FALSE(create_delphi_class(0x10000000));
  // A header whose parent and name lie outside.
  put_long(A + 0x20, 0x10000000);
  put_long(A + 0x28, 0x10000000);
  EXPECT_FALSE(create_delphi_class(A));
  EXPECT_EQ(get_struc_qty(), 0u);
}

TEST_F(delphi_class_test, a_chain_of_parents_deeper_than_any_class_tree_ends) {
  // 3000 headers of 0x30 bytes, each the parent of the one before, all named "TDeep" in the
  // last header's name; the self pointers point at the name, so no table is read.
  constexpr ea_t start = 0x500000;
  constexpr int depth = 3000;
  constexpr ea_t step = 0x30;
  const ea_t name_ea = start + step * depth;
  std::vector<uchar> zeros(step * depth + 0x10, 0);
  ASSERT_TRUE(add_segm(start, start + ea_t(zeros.size()), ".deep", "DATA",
                       SEGPERM_READ | SEGPERM_WRITE, zeros.data(), zeros.size()));
  pascal(name_ea, "TDeep");
  for (int i = 0; i < depth; ++i) {
    const ea_t h = start + step * ea_t(i);
    put_long(h + 0x00, name_ea);
    put_long(h + 0x20, name_ea);
    put_long(h + 0x24, 4);
    put_long(h + 0x28, i + 1 < depth ? h + step : 0);
  }
  EXPECT_TRUE(create_delphi_class(start));
  EXPECT_EQ(members("TDeep"), (std::vector<std::string>{"3 end"}));
  // The headers past the nesting limit were not reached.
  EXPECT_TRUE(isOff0(getFlags(start + step * 999)));
  EXPECT_FALSE(isOff0(getFlags(start + step * (depth - 1))));
}
