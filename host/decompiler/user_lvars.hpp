// The user's settings of a function's local variables (names, types, comments), kept in the
// database per function so that they survive decompiling again and save/reopen.
#pragma once
#include <map>

#include "hexrays.hpp"

struct user_lvar_setting {
  qstring name;     // empty: keep the decompiler's name
  typestring type;  // empty: keep the decompiler's type
  qstring cmt;
  bool has_cmt = false;
};
// Keyed by the name the pseudocode source gives the variable.
typedef std::map<qstring, user_lvar_setting> user_lvar_settings;

user_lvar_settings load_user_lvars(ea_t func_ea);
void save_user_lvars(ea_t func_ea, const user_lvar_settings &settings);
// Applies the settings to the variables (by srcname).
void apply_user_lvars(const user_lvar_settings &settings, lvars_t *vars);
