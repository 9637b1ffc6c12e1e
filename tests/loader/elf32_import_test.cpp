// Importing the sample program, read back through the kernel's API (not by running it): its
// type information, allocation sizes and virtual tables; and bad files, which change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "bytes.hpp"
#include "elf_fixture.hpp"
#include "funcs.hpp"
#include "kernel/database.hpp"
#include "loader/elf32.hpp"
#include "name.hpp"
#include "segment.hpp"
#include "support/unique_temp_path.hpp"
#include "xref.hpp"

namespace {

ea_t address_of(const char *name) { return get_name_ea(BADADDR, name); }

std::string name_at(ea_t ea) {
  char buf[MAXNAMELEN];
  return get_name(BADADDR, ea, buf, sizeof(buf)) ? buf : "";
}

std::string string_at(ea_t ea) {
  char buf[256];
  if (!isASCII(getFlags(ea))) return "";
  return get_ascii_contents2(ea, get_item_size(ea), ASCSTR_C, buf, sizeof(buf)) ? buf : "";
}

// The name of what a dword item points to; the dword must be an offset.
std::string pointee(ea_t slot) {
  flags_t f = getFlags(slot);
  if (!isDwrd(f) || !isOff0(f)) return "not an offset at " + std::to_string(slot);
  return name_at(get_long(slot));
}

class ImportedSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    swap_database(std::make_unique<database>());
    qstring error;
    imported = import_elf32(sample_elf_path().c_str(), &error);
    import_error = error;
  }
  void SetUp() override { ASSERT_TRUE(imported) << import_error; }
  static bool imported;
  static std::string import_error;
};
bool ImportedSample::imported = false;
std::string ImportedSample::import_error;

TEST_F(ImportedSample, SegmentsFunctionsAndThunks) {
  for (const char *seg :
       {".init", ".plt", ".text", ".rodata", ".data", ".bss", ".got.plt", "extern"})
    EXPECT_NE(get_segm_by_name(seg), nullptr) << seg;
  EXPECT_TRUE(get_segm_by_name(".text")->perm & SEGPERM_EXEC);
  EXPECT_FALSE(hasValue(getFlags(get_segm_by_name(".bss")->startEA)));

  ea_t main_ea = address_of("main");
  func_t *main_fn = get_func(main_ea);
  ASSERT_NE(main_fn, nullptr);
  EXPECT_EQ(main_fn->startEA, main_ea);
  EXPECT_TRUE(isCode(getFlags(main_ea)));
  EXPECT_EQ(inf.beginEA, address_of("_start"));

  // Of the aliases of constructors and destructors, the complete-object one names them.
  for (const char *name : {"_ZN3oneC1Ev", "_ZN4fiveD1Ev"})
    EXPECT_TRUE(get_func(address_of(name))) << name;
  for (const char *alias : {"_ZN3oneC2Ev", "_ZN4fiveD2Ev"})
    EXPECT_EQ(address_of(alias), BADADDR) << alias;

  for (const char *import : {"printf", "_Znwj", "_ZdlPvj"}) {
    SCOPED_TRACE(import);
    ea_t item = address_of(import);
    ASSERT_NE(item, BADADDR);
    EXPECT_EQ(getseg(item), get_segm_by_name("extern"));
    func_t *thunk = get_func(address_of((std::string(".") + import).c_str()));
    ASSERT_NE(thunk, nullptr);
    EXPECT_TRUE(thunk->flags & FUNC_THUNK);
    EXPECT_EQ(getseg(thunk->startEA), get_segm_by_name(".plt"));
    ea_t target = BADADDR;
    EXPECT_EQ(calc_thunk_func_target(thunk, &target), item);
  }
}

TEST_F(ImportedSample, TypeInformationNamesTheEightClasses) {
  const char *classes[] = {"one", "two", "three", "four", "five", "base", "offset", "derived"};
  for (const char *cls : classes) {
    SCOPED_TRACE(cls);
    std::string mangled = std::to_string(strlen(cls)) + cls;
    ea_t ti = address_of(("_ZTI" + mangled).c_str());
    ASSERT_NE(ti, BADADDR);
    EXPECT_EQ(pointee(ti + 4), "_ZTS" + mangled);
    EXPECT_EQ(string_at(get_long(ti + 4)), mangled);
  }
  // derived: multiple inheritance, two bases in declaration order.
  ea_t derived = address_of("_ZTI7derived");
  EXPECT_EQ(get_long(derived), address_of("_ZTVN10__cxxabiv121__vmi_class_type_infoE") + 8);
  EXPECT_EQ(get_long(derived + 12), 2u);  // base count
  EXPECT_EQ(pointee(derived + 16), "_ZTI6offset");
  EXPECT_EQ(pointee(derived + 24), "_ZTI4base");
  EXPECT_FALSE(isOff0(getFlags(derived + 20)));  // offset and flags of a base, no address
  // The single-inheritance chain.
  const char *chain[][2] = {{"_ZTI3two", "_ZTI3one"},
                            {"_ZTI5three", "_ZTI3two"},
                            {"_ZTI4four", "_ZTI5three"},
                            {"_ZTI4five", "_ZTI4four"}};
  for (auto &link : chain) EXPECT_EQ(pointee(address_of(link[0]) + 8), link[1]) << link[0];
}

TEST_F(ImportedSample, MainAllocatesFourAndDerivedWithTheirSizes) {
  // Each allocation pushes the size as the last operand of the instruction before the call.
  func_t *main_fn = get_func(address_of("main"));
  ASSERT_NE(main_fn, nullptr);
  ea_t thunk = address_of("._Znwj");
  std::vector<uint32> sizes;
  for (ea_t from = get_first_cref_to(thunk); from != BADADDR;
       from = get_next_cref_to(thunk, from)) {
    if (!main_fn->contains(from)) continue;
    ea_t before = prev_head(from, main_fn->startEA);
    ASSERT_NE(before, BADADDR);
    sizes.push_back(get_long(get_item_end(before) - 4));
  }
  EXPECT_EQ(sizes, (std::vector<uint32>{204, 24}));
}

TEST_F(ImportedSample, VirtualTablesHoldTheFunctionsInSlotOrder) {
  struct table {
    const char *vtable, *typeinfo;
    std::vector<std::string> slots;
  };
  const table tables[] = {
      {"_ZTV3one", "_ZTI3one", {"_ZN3oneD1Ev", "_ZN3oneD0Ev", "_ZN3one2f1Ev"}},
      {"_ZTV3two", "_ZTI3two", {"_ZN3twoD1Ev", "_ZN3twoD0Ev", "_ZN3two2f1Ev", "_ZN3two2f2Ev"}},
      {"_ZTV5three",
       "_ZTI5three",
       {"_ZN5threeD1Ev", "_ZN5threeD0Ev", "_ZN5three2f1Ev", "_ZN5three2f2Ev", "_ZN5three2f3Ev"}},
      {"_ZTV4four",
       "_ZTI4four",
       {"_ZN4fourD1Ev", "_ZN4fourD0Ev", "_ZN4four2f1Ev", "_ZN4four2f2Ev", "_ZN4four2f3Ev"}},
      {"_ZTV4five",
       "_ZTI4five",
       {"_ZN4fiveD1Ev", "_ZN4fiveD0Ev", "_ZN4four2f1Ev", "_ZN4four2f2Ev", "_ZN4four2f3Ev"}},
      {"_ZTV7derived", "_ZTI7derived", {"_ZN7derived4showEv", "_ZN4base5show2Ev"}},
  };
  for (const table &t : tables) {
    SCOPED_TRACE(t.vtable);
    ea_t vt = address_of(t.vtable);
    ASSERT_NE(vt, BADADDR);
    EXPECT_EQ(get_long(vt), 0u);  // offset to the top of the object
    EXPECT_EQ(pointee(vt + 4), t.typeinfo);
    std::vector<std::string> slots;
    for (ea_t slot = vt + 8; slot < get_item_end(vt) || slot < vt + 8 + 4 * t.slots.size();
         slot += 4) {
      ASSERT_TRUE(isFunc(getFlags(get_long(slot))));
      slots.push_back(pointee(slot));
      if (slots.size() == t.slots.size()) break;
    }
    EXPECT_EQ(slots, t.slots);
    // The table ends where the next labelled item starts.
    ea_t after = vt + 8 + 4 * ea_t(t.slots.size());
    EXPECT_TRUE(has_any_name(getFlags(after))) << std::hex << after;
    // Constructors store the address of the first slot, which gets a label of its own.
    EXPECT_TRUE(get_first_dref_to(vt + 8) != BADADDR);
    EXPECT_EQ(name_at(vt + 8), qformat("off_%X", vt + 8));
  }
}

TEST_F(ImportedSample, InstructionsReferToCodeAndData) {
  // five's constructor calls four's and stores five's table.
  ea_t five_ctor = address_of("_ZN4fiveC1Ev");
  bool calls_four = false, stores_table = false;
  func_t *f = get_func(five_ctor);
  ASSERT_NE(f, nullptr);
  for (ea_t ea = f->startEA; ea != BADADDR && ea < f->endEA; ea = next_head(ea, f->endEA)) {
    for (ea_t to = get_first_fcref_from(ea); to != BADADDR; to = get_next_fcref_from(ea, to))
      calls_four |= to == address_of("_ZN4fourC1Ev");
    for (ea_t to = get_first_dref_from(ea); to != BADADDR; to = get_next_dref_from(ea, to))
      stores_table |= to == address_of("_ZTV4five") + 8;
  }
  EXPECT_TRUE(calls_four);
  EXPECT_TRUE(stores_table);
  // The format string main prints with is a string item.
  ea_t fmt = BADADDR;
  for (ea_t ea = address_of("main"); ea < get_func(address_of("main"))->endEA;
       ea = next_head(ea, BADADDR))
    for (ea_t to = get_first_dref_from(ea); to != BADADDR; to = get_next_dref_from(ea, to))
      if (isASCII(getFlags(to))) fmt = to;
  EXPECT_EQ(string_at(fmt), "%d\n");
}

// Bad files: rejected with the file's name and the fault, and the open database unchanged.
TEST(Elf32Import, BadFilesChangeNothing) {
  swap_database(std::make_unique<database>());
  ASSERT_TRUE(add_segm(0x1000, 0x1010, "marker", "DATA", SEGPERM_READ));
  ASSERT_TRUE(set_name(0x1000, "kept"));
  std::string path = unique_temp_path("bad.elf");
  for (const bad_elf_case &c : bad_elf_cases()) {
    if (c.loads) continue;
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(c.bytes.data()), std::streamsize(c.bytes.size()));
    qstring error;
    EXPECT_FALSE(import_elf32(path.c_str(), &error));
    EXPECT_EQ(error, path + ": " + c.message);
    EXPECT_EQ(get_segm_qty(), 1);
    EXPECT_EQ(get_name_ea(BADADDR, "kept"), 0x1000u);
    EXPECT_EQ(get_func_qty(), 0u);
  }
  std::remove(path.c_str());
}

// A damaged entry costs only itself: the rest of the program is there.
TEST(Elf32Import, DamagedEntriesLeaveTheRestLoaded) {
  std::string path = unique_temp_path("damaged.elf");
  for (const bad_elf_case &c : bad_elf_cases()) {
    if (!c.loads) continue;
    SCOPED_TRACE(c.what);
    swap_database(std::make_unique<database>());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(c.bytes.data()), std::streamsize(c.bytes.size()));
    qstring error;
    ASSERT_TRUE(import_elf32(path.c_str(), &error)) << error;
    EXPECT_GT(get_func_qty(), 0u);
    EXPECT_NE(get_segm_by_name("extern"), nullptr);
  }
  std::remove(path.c_str());
}

}  // namespace

namespace {

// The side file: every function of the program has its source; a bad side file fails the
// import as a bad executable does.
TEST_F(ImportedSample, PseudocodeIsAttachedToEveryFunctionOfTheProgram) {
  for (const char *name : {"main", "_ZN3oneC1Ev", "_ZN5threeC1Ev", "_ZN4fiveD0Ev", "_ZN3one2f1Ev",
                           "_ZN7derived4showEv", "_ZN4base5show2Ev", "_ZN7derivedC1Ev"}) {
    SCOPED_TRACE(name);
    auto it = db().pseudocode.find(address_of(name));
    ASSERT_NE(it, db().pseudocode.end());
    EXPECT_NE(it->second.find(name), std::string::npos);  // its own header
  }
  EXPECT_EQ(db().pseudocode.count(address_of("_start")), 0u);  // run-time start-up code
}

TEST(Elf32Import, BadSideFileFailsTheImport) {
  std::string dir = ::testing::TempDir();
  std::string binary = dir + "quillon_side.elf", side = dir + "quillon_side.pseudo";
  {
    std::vector<uint8_t> bytes = sample_elf_bytes();
    std::ofstream(binary, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  const struct {
    const char *text, *message;
  } cases[] = {
      {"int x;\n@@ main\nint main() { return 0; }\n",
       ": line 1: text before the first '@@ NAME' line"},
      {"@@ main\nint main() { return 0; }\n@@ no_such_function\nvoid f() {}\n",
       ": line 3: no function named no_such_function"},
      {"@@ _ZN3oneC1Ev\nvoid a() {}\n@@ _ZN3oneC2Ev\nvoid b() {}\n",
       ": line 3: second section for _ZN3oneC2Ev"},
      {"@@\nvoid f() {}\n", ": line 1: section without a function name"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    swap_database(std::make_unique<database>());
    std::ofstream(side, std::ios::trunc) << c.text;
    qstring error;
    EXPECT_FALSE(import_elf32(binary.c_str(), &error));
    EXPECT_EQ(error, side + c.message);
    EXPECT_EQ(get_segm_qty(), 0);
  }
  // A side file named after the whole path works as well.
  std::remove(side.c_str());
  std::ofstream(binary + ".pseudo") << "@@ main\nint main() { return 0; }\n";
  swap_database(std::make_unique<database>());
  qstring error;
  ASSERT_TRUE(import_elf32(binary.c_str(), &error)) << error;
  EXPECT_EQ(db().pseudocode[get_name_ea(BADADDR, "main")], "int main() { return 0; }\n");
  std::remove((binary + ".pseudo").c_str());
  std::remove(binary.c_str());
}

}  // namespace
