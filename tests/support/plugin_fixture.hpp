// Small databases for the plug-in's tests, written as data: functions by name, prototype and
// pseudocode source, types by C declarations, dwords laid into the data segment. The layout
// is that of two_segment_database.hpp: code from TEXT_START, zero-filled data from DATA_START.
// Every builder reports a fault of the fixture as a fatal gtest failure; a test checks
// HasFatalFailure() after building.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sdk.hpp"
#include "plugin_support/pseudocode_driver.hpp"
#include "support/two_segment_database.hpp"

// A function of 16 bytes of code.
struct fixture_function {
  std::string name;        // kept as given, mangled names too
  std::string prototype;   // C declaration applied as the function's type; "" for none
  std::string pseudocode;  // the source the decompiler parses; "" for none (decompiled by lifting)
  uint32 flags = 0;        // function flags, FUNC_THUNK for instance
};

// Dwords from `ea` on, each a dword item: a virtual table, a global object.
struct fixture_data {
  ea_t ea = BADADDR;
  std::vector<uint32> dwords;
  std::string name;  // "" for no name
};

// A whole database: the functions one after the other from fixture_code_start, every
// structure and union of the declarations in the structure list (as those a user edits there
// are, their local types made from them), the rest in the local types.
struct fixture_database {
  std::vector<fixture_function> functions;
  std::string declarations;
  std::vector<fixture_data> data;
};

constexpr ea_t fixture_code_start = TEXT_START;
constexpr ea_t fixture_function_size = 16;

// The database of `fixture`, in place of the current one; the views of the previous one are
// closed first.
void build_database(const fixture_database &fixture);
// The same with functions and declarations only (`declarations` may be nullptr).
void build_database(const std::vector<fixture_function> &functions, const char *declarations);

// The pieces, for a test that lays out its own addresses.
// A fresh database of the two segments, the views of the previous one closed.
void new_fixture_database();
void declare_types(const char *declarations);
void add_function_at(ea_t ea, const fixture_function &function);
void put_data(const fixture_data &data);

// A fixture's database for every test of a suite, closed with its views after each.
class plugin_database_test : public ::testing::Test {
 protected:
  void SetUp() override { new_fixture_database(); }
  void TearDown() override;
};

ea_t function_address(const char *name);
// A pseudocode view of the function, nullptr when there is no such function.
vdui_t *open_view(const char *function_name);
// The type of a local variable of the view's function, printed ("" when there is none).
std::string lvar_type_text(vdui_t *vu, const char *var_name);
// The prototype applied to a function, printed.
std::string prototype_text(const char *function_name);
