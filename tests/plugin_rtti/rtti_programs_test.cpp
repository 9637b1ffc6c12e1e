// Classes from RTTI on programs of 360 classes with single, multiple and virtual inheritance,
// built here by each compiler: every class of the binary's typeinfo symbols becomes a class of
// the store, every virtual table and construction table symbol holds a table structure, and
// every class structure is as long as the objects main allocates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "classes/class_store.hpp"
#include "classes/rtti_classes.hpp"
#include "classes/rtti_itanium.hpp"
#include "classes/rtti_sizes.hpp"
#include "classes/vtable_struct.hpp"
#include "kernel/database.hpp"
#include "support/unique_temp_path.hpp"

namespace {

constexpr int groups = 60;

// Per group: two roots, a single heir, a multiple heir, a virtual heir and a class deriving
// from the virtual heir and a root (construction tables, a virtual base's table).
std::string program_source() {
  std::string s = "#include <cstdio>\n";
  for (int i = 0; i < groups; ++i) {
    const std::string n = std::to_string(i);
    s += "struct B" + n + " { virtual ~B" + n + "() {} virtual int f() { return " + n +
         "; } int b = 1; };\n";
    s += "struct C" + n + " { virtual ~C" + n + "() {} virtual int g() { return 2; } int c; };\n";
    s += "struct D" + n + " : B" + n +
         " { int f() override { return 3; } virtual int h() "
         "{ return 4; } };\n";
    s += "struct M" + n + " : B" + n + ", C" + n + " { int g() override { return 5; } };\n";
    s += "struct V" + n + " : virtual B" + n + " { int f() override { return 6; } };\n";
    s += "struct W" + n + " : V" + n + ", C" + n + " { int g() override { return 7; } };\n";
  }
  s += "int main() {\n  int s = 0;\n";
  for (int i = 0; i < groups; ++i)
    for (const char *k : {"B", "C", "D", "M", "V", "W"})
      s += std::string("  { ") + k + std::to_string(i) + " *p = new " + k + std::to_string(i) +
           "; s += int(sizeof(*p)); delete p; }\n";
  s += "  std::printf(\"%d\\n\", s);\n  return 0;\n}\n";
  return s;
}

// Builds `text` with `compiler` into `binary`; false when it does not build.
bool build(const char *compiler, const std::string &text, const std::string &binary) {
  const std::string source = binary + ".cpp";
  std::ofstream(source) << text;
  const std::string command =
      std::string(compiler) + " -m32 -O0 -o " + binary + " " + source + " 2>/dev/null";
  const bool built = std::system(command.c_str()) == 0;
  std::remove(source.c_str());
  return built;
}

// Whether the compiler builds 32-bit C++ programs on this machine at all.
bool builds_32_bit(const char *compiler) {
  const std::string binary = unique_temp_path("probe.elf");
  const bool built = build(compiler, "int main() { return 0; }\n", binary);
  std::remove(binary.c_str());
  return built;
}

// The class names and table symbols the binary's symbols give, by address.
struct symbols_t {
  std::map<std::string, ea_t> classes;  // demangled class name -> typeinfo
  std::map<ea_t, std::string> tables;   // _ZTV and _ZTC labels
};

bool runtime_name(const std::string &name) { return name.find("__cxxabiv1") != std::string::npos; }

symbols_t binary_symbols() {
  symbols_t symbols;
  for (const auto &[ea, user_name] : db().names) {
    const std::string name = user_name;
    if (runtime_name(name)) continue;
    if (name.rfind("_ZTI", 0) == 0) {
      const qstring text = demangle_name(name.c_str(), 0);
      const std::string prefix = "typeinfo for ";
      if (text.rfind(prefix, 0) == 0) symbols.classes[text.substr(prefix.size())] = ea;
    } else if (name.rfind("_ZTV", 0) == 0 || name.rfind("_ZTC", 0) == 0) {
      symbols.tables[ea] = name;
    }
  }
  return symbols;
}

// Every table structure's bound address.
std::map<ea_t, std::string> bound_tables() {
  std::map<ea_t, std::string> bound;
  for (uval_t idx = get_first_struc_idx(); idx != BADADDR; idx = get_next_struc_idx(idx)) {
    const tid_t id = get_struc_by_idx(idx);
    ea_t ea = BADADDR;
    if (get_vtable_address(id, &ea)) bound[ea] = get_struc_name(id);
  }
  return bound;
}

std::map<std::string, tid_t> stored_classes() {
  std::map<std::string, tid_t> stored;
  for (uval_t i = first_class_index(); i != uval_t(-1); i = next_class_index(i)) {
    const tid_t id = class_struc_at(i);
    stored[get_struc_name(id)] = id;
  }
  return stored;
}

class RttiPrograms : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    if (!builds_32_bit(GetParam())) GTEST_SKIP() << GetParam() << " -m32 builds nothing here";
    binary_ = unique_temp_path("classes.elf");
    ASSERT_TRUE(build(GetParam(), program_source(), binary_)) << "the program does not build";
    qstring error;
    ASSERT_TRUE(open_database(binary_.c_str(), &error)) << error;
    open_classes_node();
  }
  void TearDown() override {
    reset_classes();
    close_database();
    std::remove(binary_.c_str());
  }
  std::string binary_;
};

TEST_P(RttiPrograms, EveryClassAndEveryTableOfTheSymbolsIsBuilt) {
  const symbols_t symbols = binary_symbols();
  ASSERT_EQ(symbols.classes.size(), size_t(6 * groups));
  rtti_model_t model;
  read_itanium_rtti(&model);
  EXPECT_TRUE(model.problems.empty()) << model.problems[0];
  const rtti_summary_t summary = build_rtti_classes(model);
  EXPECT_EQ(summary.classes, 6 * groups);

  const std::map<std::string, tid_t> stored = stored_classes();
  for (const auto &[name, typeinfo] : symbols.classes)
    EXPECT_EQ(stored.count(name), 1u) << name << " is no class of the store";

  // Each table symbol holds at least one bound address point before the next table symbol.
  const std::map<ea_t, std::string> bound = bound_tables();
  for (auto it = symbols.tables.begin(); it != symbols.tables.end(); ++it) {
    auto next = std::next(it);
    const ea_t end = next == symbols.tables.end() ? BADADDR : next->first;
    auto first_bound = bound.upper_bound(it->first);
    EXPECT_TRUE(first_bound != bound.end() && first_bound->first < end)
        << it->second << " at " << std::hex << it->first << " has no table structure";
  }
}

TEST_P(RttiPrograms, TheHierarchyIsInTheStore) {
  rtti_model_t model;
  read_itanium_rtti(&model);
  build_rtti_classes(model);
  const std::map<std::string, tid_t> stored = stored_classes();
  const class_info_t *m = find_class(stored.at("M7"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parents, (qvector<uval_t>{stored.at("B7"), stored.at("C7")}));
  const class_info_t *w = find_class(stored.at("W7"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parents, (qvector<uval_t>{stored.at("V7"), stored.at("C7")}));
  // W's table pointers: its own at 0, C's after V, the virtual base B's at the end.
  const struc_t *w_struc = get_struc(stored.at("W7"));
  for (const char *member : {"VT", "VT_C7", "VT_B7"})
    EXPECT_NE(get_member_by_name(w_struc, member), nullptr) << member;
}

TEST_P(RttiPrograms, ASecondRunChangesNothing) {
  rtti_model_t model;
  read_itanium_rtti(&model);
  build_rtti_classes(model);
  const size_t strucs = get_struc_qty();
  const uval_t classes = class_count();
  const size_t functions = find_class(stored_classes().at("W3"))->functions.size();
  build_rtti_classes(model);
  EXPECT_EQ(get_struc_qty(), strucs);
  EXPECT_EQ(class_count(), classes);
  EXPECT_EQ(find_class(stored_classes().at("W3"))->functions.size(), functions);
}

// Each class's objects are made with new and its constructor: the class structures are as long
// as the 32-bit layouts (vptr, then the members; a virtual base at the end).
TEST_P(RttiPrograms, EveryClassIsAsLongAsItsObjects) {
  rtti_model_t model;
  read_itanium_rtti(&model);
  find_allocation_sizes(&model);
  const rtti_summary_t summary = build_rtti_classes(model);
  EXPECT_EQ(summary.sized, 6 * groups);
  const struct {
    const char *prefix;
    asize_t size;
  } layouts[] = {{"B", 8}, {"C", 8}, {"D", 8}, {"M", 16}, {"V", 12}, {"W", 20}};
  for (int i : {0, 7, groups - 1})
    for (const auto &l : layouts) {
      const std::string name = l.prefix + std::to_string(i);
      EXPECT_EQ(get_struc_size(get_struc_id(name.c_str())), l.size) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Compilers, RttiPrograms, ::testing::Values("g++", "clang++"),
                         [](const auto &info) {
                           return std::string(info.param) == "g++" ? "gcc" : "clang";
                         });

}  // namespace
