// Run-time type information laid out byte for byte as the compilers write it, in a small
// database: MSVC's records for single, multiple and virtual inheritance and for a class without
// virtual functions, and damaged records of both ABIs, which skip their class with a message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "classes/class_store.hpp"
#include "classes/rtti_classes.hpp"
#include "classes/rtti_itanium.hpp"
#include "classes/rtti_msvc.hpp"
#include "classes/vtable_struct.hpp"
#include "support/plugin_fixture.hpp"
#include "ui/scripted_user.hpp"

namespace {

// Lays records out one after the other in the data segment, each 4-byte aligned.
class layout_writer_t {
 public:
  ea_t dwords(std::initializer_list<uint32> values) {
    const ea_t at = next_;
    for (uint32 v : values) {
      put_long(next_, v);
      next_ += 4;
    }
    return at;
  }
  ea_t string(const char *text) {
    const ea_t at = next_;
    put_many_bytes(next_, text, std::strlen(text) + 1);
    next_ = (next_ + std::strlen(text) + 1 + 3) & ~ea_t(3);
    return at;
  }
  ea_t here() const { return next_; }

 private:
  ea_t next_ = DATA_START + 0x10;
};

ea_t function_at(int n) { return fixture_code_start + fixture_function_size * ea_t(n); }

std::vector<fixture_function> functions(int n) {
  std::vector<fixture_function> list;
  for (int i = 0; i < n; ++i) list.push_back({"f" + std::to_string(i), "", ""});
  return list;
}

// MSVC, 32-bit. Records (dwords):
//   type descriptor        type_info table, 0, ".?AVname@@"
//   base class descriptor  type descriptor, contained bases, mdisp, pdisp, vdisp, attributes
//   hierarchy descriptor   0, attributes, base count, base class array
//   locator                0, subobject offset, cd offset, type descriptor, hierarchy
//   virtual table          locator, slots...
struct msvc_program_t {
  ea_t type_info_vt = DATA_START;  // the type_info class's table (only pointed to)
  layout_writer_t w;

  ea_t descriptor(const char *name) {
    const ea_t at = w.dwords({type_info_vt, 0});
    w.string(name);
    return at;
  }
  ea_t base(ea_t td, uint32 contained, int32 mdisp, int32 pdisp = -1) {
    return w.dwords({td, contained, uint32(mdisp), uint32(pdisp), 0, 0});
  }
  ea_t hierarchy(std::initializer_list<uint32> bases) {
    const ea_t array = w.dwords(bases);
    return w.dwords({0, 0, uint32(bases.size()), array});
  }
  ea_t locator(int32 offset, ea_t td, ea_t chd) {
    return w.dwords({0, uint32(offset), 0, td, chd});
  }
  ea_t table(ea_t col, std::initializer_list<int> slots) {
    w.dwords({col});
    const ea_t address_point = w.here();
    for (int s : slots) w.dwords({function_at(s)});
    w.dwords({0});
    return address_point;
  }
};

class RttiLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    build_database(functions(12), nullptr);
    ASSERT_FALSE(HasFatalFailure());
    open_classes_node();
  }
  void TearDown() override { reset_classes(); }
  static std::string bases_of(const rtti_model_t &model, const char *name) {
    for (const auto &[type, cls] : model.classes) {
      if (cls.name != name) continue;
      std::string text;
      for (const rtti_base_t &b : cls.bases)
        text += model.find(b.type)->name +
                (b.is_virtual ? "(virtual) " : "@" + std::to_string(b.offset) + " ");
      return text;
    }
    return "no class";
  }
  static std::string tables_of(const rtti_model_t &model, const char *name) {
    for (const auto &[type, cls] : model.classes) {
      if (cls.name != name) continue;
      std::string text;
      for (const rtti_table_t &t : cls.tables) text += std::to_string(t.subobject) + " ";
      return text;
    }
    return "no class";
  }
};

TEST_F(RttiLayouts, MsvcClassesTheirBasesAndTables) {
  msvc_program_t p;
  const ea_t a = p.descriptor(".?AVA@@"), b = p.descriptor(".?AVB@@"), c = p.descriptor(".?AVC@@"),
             d = p.descriptor(".?AVD@@"), e = p.descriptor(".?AVE@@"),
             f = p.descriptor(".?AVinner@outer@@");
  // A; B : A; C : A, B (B's own A inside); D : virtual A; E without virtual functions, known as
  // the base of outer::inner at 4.
  const ea_t chd_a = p.hierarchy({uint32(p.base(a, 0, 0))});
  const ea_t chd_b = p.hierarchy({uint32(p.base(b, 1, 0)), uint32(p.base(a, 0, 0))});
  const ea_t chd_c = p.hierarchy({uint32(p.base(c, 3, 0)), uint32(p.base(a, 0, 0)),
                                  uint32(p.base(b, 1, 4)), uint32(p.base(a, 0, 4))});
  const ea_t chd_d = p.hierarchy({uint32(p.base(d, 1, 0)), uint32(p.base(a, 0, 0, 4))});
  const ea_t chd_f = p.hierarchy({uint32(p.base(f, 1, 0)), uint32(p.base(e, 0, 4))});
  p.table(p.locator(0, a, chd_a), {0, 1});
  p.table(p.locator(0, b, chd_b), {2, 3});
  p.table(p.locator(0, c, chd_c), {4});
  p.table(p.locator(4, c, chd_c), {5, 3});
  p.table(p.locator(0, d, chd_d), {6});
  p.table(p.locator(8, d, chd_d), {7});
  p.table(p.locator(0, f, chd_f), {8});

  rtti_model_t model;
  read_msvc_rtti(&model);
  EXPECT_TRUE(model.problems.empty());
  ASSERT_EQ(model.classes.size(), 6u);
  EXPECT_EQ(bases_of(model, "B"), "A@0 ");
  EXPECT_EQ(bases_of(model, "C"), "A@0 B@4 ");
  EXPECT_EQ(bases_of(model, "D"), "A(virtual) ");
  EXPECT_EQ(bases_of(model, "outer::inner"), "E@4 ");
  EXPECT_EQ(tables_of(model, "C"), "0 4 ");
  EXPECT_EQ(tables_of(model, "D"), "0 8 ");
  EXPECT_EQ(tables_of(model, "E"), "");

  const rtti_summary_t summary = build_rtti_classes(model);
  EXPECT_EQ(summary.classes, 6);
  EXPECT_EQ(summary.tables, 7);
  for (const char *name : {"A_VT", "B_VT", "C_VT", "C_B_VT", "D_VT", "D_VT_8", "outer::inner_VT"})
    EXPECT_NE(get_struc_id(name), BADADDR) << name;
  const class_info_t *ci = find_class(get_struc_id("C"));
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->parents, (qvector<uval_t>{get_struc_id("A"), get_struc_id("B")}));
  // C's second table holds its own f5 and B's f3, inherited where B's table has it.
  EXPECT_EQ(ci->functions, (qvector<ea_t>{function_at(4), function_at(5)}));
  EXPECT_EQ(find_class(get_struc_id("E"))->vtable, BADADDR);
}

TEST_F(RttiLayouts, TheUsersStructureIsKeptAndExtended) {
  struc_t *user = get_struc(add_struc(BADADDR, "A"));
  ASSERT_NE(user, nullptr);
  ASSERT_EQ(add_struc_member(user, "vfptr", 0, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
  ASSERT_EQ(add_struc_member(user, "x", 4, dwrdflag(), nullptr, 4), STRUC_ERROR_MEMBER_OK);
  msvc_program_t p;
  const ea_t a = p.descriptor(".?AVA@@");
  p.table(p.locator(0, a, p.hierarchy({uint32(p.base(a, 0, 0))})), {0, 1});
  rtti_model_t model;
  read_msvc_rtti(&model);
  build_rtti_classes(model);
  EXPECT_EQ(get_struc_id("A"), user->id);
  EXPECT_EQ(get_member_name(get_member(user, 0)->id), "vfptr");
  EXPECT_EQ(get_member_name(get_member(user, 4)->id), "x");
  EXPECT_NE(get_struc_id("A_VT"), BADADDR);
  ASSERT_NE(find_class(user->id), nullptr);
  EXPECT_EQ(find_class(user->id)->functions, (qvector<ea_t>{function_at(0), function_at(1)}));
}

TEST_F(RttiLayouts, CancellingKeepsTheClassesBuiltSoFar) {
  msvc_program_t p;
  for (const char *name : {".?AVA@@", ".?AVB@@", ".?AVC@@"}) {
    const ea_t td = p.descriptor(name);
    p.table(p.locator(0, td, p.hierarchy({uint32(p.base(td, 0, 0))})), {0});
  }
  rtti_model_t model;
  read_msvc_rtti(&model);
  ASSERT_EQ(model.classes.size(), 3u);
  qstring error;
  auto cancel = ui::parse_answer("break 2", false, &error);
  ASSERT_TRUE(cancel.has_value()) << error;
  ui::queue_answer(*cancel);
  const rtti_summary_t summary = build_rtti_classes(model);
  ui::clear_answers();
  // The first class is whole: its structure, its table structure, its record.
  EXPECT_EQ(summary.classes, 1);
  EXPECT_EQ(class_count(), 1u);
  EXPECT_NE(get_struc_id("A_VT"), BADADDR);
  EXPECT_EQ(get_struc_id("B_VT"), BADADDR);
  ASSERT_NE(find_class(get_struc_id("A")), nullptr);
  EXPECT_NE(find_class(get_struc_id("A"))->vtable, BADADDR);
}

TEST_F(RttiLayouts, MsvcNamesAsTheirDeclarationsWriteThem) {
  const struct {
    const char *decorated, *name;
  } rows[] = {
      {".?AVA@@", "A"},           {".?AUs@@", "s"},        {".?AVinner@outer@@", "outer::inner"},
      {".?AVc@b@a@@", "a::b::c"}, {".?AV@@", nullptr},     {".?AVA@@x", nullptr},
      {".?AW4e@@", nullptr},      {".?AVa@@b@@", nullptr},
  };
  for (const auto &r : rows) {
    qstring name;
    EXPECT_EQ(msvc_class_name(r.decorated, &name), r.name != nullptr) << r.decorated;
    if (r.name != nullptr) {
      EXPECT_EQ(name, r.name) << r.decorated;
    }
  }
}

TEST_F(RttiLayouts, ADamagedHierarchySkipsItsClass) {
  msvc_program_t p;
  const ea_t a = p.descriptor(".?AVA@@");
  // Two bases said, the second descriptor pointer leads nowhere.
  const ea_t array = p.w.dwords({uint32(p.base(a, 1, 0)), 0xDEAD0000});
  const ea_t chd = p.w.dwords({0, 0, 2, array});
  p.table(p.locator(0, a, chd), {0});
  rtti_model_t model;
  read_msvc_rtti(&model);
  EXPECT_TRUE(model.classes.empty());
  ASSERT_EQ(model.problems.size(), 1u);
  EXPECT_NE(model.problems[0].find("hierarchy of A: base 2 of 2 unreadable"), qstring::npos);
}

// Itanium: __vmi_class_type_info is vptr, name, flags, base count, {typeinfo, offset_flags}...
TEST_F(RttiLayouts, ADamagedItaniumBaseListSkipsItsClass) {
  layout_writer_t w;
  const ea_t vptr = DATA_START + 8;
  const ea_t one_name = w.string("3one");
  const ea_t one = w.dwords({vptr, one_name});
  const ea_t bad_name = w.string("3bad");
  // Three bases said: one, then a pointer to nothing and one past the data.
  const ea_t bad = w.dwords({vptr + 0x40, bad_name, 0, 3, one, 2, 0x12345678, 2});
  rtti_model_t model;
  read_itanium_rtti(&model);
  EXPECT_NE(model.find(one), nullptr);
  EXPECT_EQ(model.find(bad), nullptr);
  ASSERT_EQ(model.problems.size(), 1u);
  EXPECT_NE(model.problems[0].find("typeinfo for bad: base 2 of 3 unreadable"), qstring::npos)
      << model.problems[0];
}

TEST_F(RttiLayouts, NamesThatAreNoMangledTypesMakeNoClasses) {
  layout_writer_t w;
  const ea_t text = w.string("hello world");
  const ea_t digits = w.string("12");
  w.dwords({DATA_START + 8, text, DATA_START + 8, digits});
  rtti_model_t model;
  read_itanium_rtti(&model);
  EXPECT_TRUE(model.classes.empty());
}

// Without labels a table's last slot runs straight into the next record; the table structure
// stops there, though the typeinfo's pointers after it look like slots.
TEST_F(RttiLayouts, ATableStructureEndsWhereTheNextRecordBegins) {
  layout_writer_t w;
  const ea_t vptr = DATA_START + 8;
  const ea_t a_name = w.string("1A"), b_name = w.string("1B");
  const ea_t a = w.dwords({vptr, a_name});
  const ea_t a_table = w.dwords({0, a, function_at(0), function_at(1)}) + 8;
  const ea_t b = w.dwords({vptr, b_name});
  const ea_t b_table = w.dwords({0, b, function_at(2)}) + 8;
  rtti_model_t model;
  read_itanium_rtti(&model);
  ASSERT_EQ(tables_of(model, "A"), "0 ");
  ASSERT_EQ(tables_of(model, "B"), "0 ");
  build_rtti_classes(model);
  for (const auto &[name, table, size] :
       {std::tuple{"A_VT", a_table, 8u}, std::tuple{"B_VT", b_table, 4u}}) {
    const tid_t id = get_struc_id(name);
    ea_t bound = BADADDR;
    ASSERT_TRUE(get_vtable_address(id, &bound)) << name;
    EXPECT_EQ(bound, table) << name;
    EXPECT_EQ(get_struc_size(id), size) << name;
  }
}

}  // namespace
