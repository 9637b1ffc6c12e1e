// Small databases for the pseudocode commands: functions given by prototype and pseudocode
// source, structures by C declaration, decompiled into pseudocode views driven from the test.
#pragma once
#include <string>
#include <vector>

#include "core/sdk.hpp"
#include "plugin_support/pseudocode_driver.hpp"

struct fixture_function {
  std::string name;
  std::string prototype;   // C declaration, applied as the function's type
  std::string pseudocode;  // the source the decompiler parses
};

// A fresh database with one code segment holding the functions (16 bytes each, from
// fixture_code_start) and the types of `declarations` (may be nullptr): structures and unions
// go to the structure list, the rest to the local types. The tests fail through gtest when the
// fixture does not build.
constexpr ea_t fixture_code_start = 0x401000;
void build_database(const std::vector<fixture_function> &functions, const char *declarations);
ea_t function_address(const char *name);

// A pseudocode view of the function, nullptr when there is no such function.
vdui_t *open_view(const char *function_name);

// The type of a local variable of the view's function, printed ("" when there is none).
std::string lvar_type_text(vdui_t *vu, const char *var_name);
// The prototype applied to a function, printed.
std::string prototype_text(const char *function_name);
