// The database and the yardstick of the scan for functions taking a structure, shared by every
// benchmark of that scan so that they all time the same work against the same walk.
#pragma once
#include <benchmark/benchmark.h>

#include "kernel/database.hpp"

namespace prototype_scan {

constexpr ea_t TEXT = 0x01000000;
constexpr asize_t FUNC_SIZE = 16;

// n functions, every other one taking a pointer to the structure T first, the others two
// integers; returns T's id.
inline tid_t build_functions(int n) {
  new_database();
  parse_decls(idati, "struct T { int a; int b; };", 0);
  const tid_t goal = import_type(idati, -1, "T");
  qtype takes_t, takes_t_fields, takes_ints, takes_ints_fields;
  parse_decl(idati, "int __cdecl f(struct T *a1, int a2);", nullptr, &takes_t, &takes_t_fields, 0);
  parse_decl(idati, "int __cdecl f(int a1, int a2);", nullptr, &takes_ints, &takes_ints_fields, 0);
  add_segm(TEXT, TEXT + ea_t(n) * FUNC_SIZE, ".text", "CODE", SEGPERM_EXEC);
  for (int i = 0; i < n; ++i) {
    const ea_t ea = TEXT + ea_t(i) * FUNC_SIZE;
    add_func(ea, ea + FUNC_SIZE);
    const bool takes = i % 2 == 0;
    apply_tinfo(idati, ea, (takes ? takes_t : takes_ints).c_str(),
                (takes ? takes_t_fields : takes_ints_fields).c_str(), TINFO_DEFINITE);
  }
  return goal;
}

// The yardstick: what the scan cannot do without, every function's prototype read and
// expanded into its arguments, each argument's type looked at once.
inline size_t walk_prototypes() {
  size_t type_bytes = 0;
  for (size_t i = 0, n = get_func_qty(); i < n; ++i) {
    qtype type, fields;
    if (!get_tinfo(getn_func(i)->startEA, &type, &fields)) continue;
    func_type_info_t fi;
    if (build_funcarg_info(idati, type.c_str(), fields.c_str(), &fi, 0) <= 0) continue;
    for (const funcarg_info_t &arg : fi) type_bytes += arg.type.size();
  }
  return type_bytes;
}

}  // namespace prototype_scan
