#include "core/struct_lookup.hpp"

#include "core/choosers.hpp"
#include "core/helpers.hpp"

namespace {

// "Scanning functions" and the ellipsis of the host's code page.
constexpr const char scanning_functions[] = "Scanning functions\x85";
constexpr size_t struc_name_size = 512;

// The function's stored prototype, or a guess the kernel is sure of.
bool function_prototype(func_t *pfn, qtype *type, qtype *fields) {
  if (get_tinfo(pfn->startEA, type, fields)) return true;
  return guess_func_tinfo(pfn, type, fields) == GUESS_FUNC_OK;
}

// How many arguments of the function lead to `goal`.
size_t arguments_taking(func_t *pfn, tid_t goal) {
  qtype type, fields;
  if (!function_prototype(pfn, &type, &fields)) return 0;
  func_type_info_t fi;
  if (build_funcarg_info(idati, type.c_str(), fields.c_str(), &fi, 0) <= 0) return 0;
  size_t count = 0;
  for (const funcarg_info_t &arg : fi)
    if (struc_id_of_type(typestring(arg.type, arg.fields)) == goal) ++count;
  return count;
}

}  // namespace

qvector<ea_t> functions_taking_struct(tid_t goal) {
  qvector<ea_t> found;
  // Every argument that is no structure leads to BADADDR.
  if (goal == BADADDR) return found;
  show_wait_box("%s", scanning_functions);
  size_t qty = get_func_qty();
  for (size_t i = 0; i < qty; ++i) {
    if (wasBreak()) break;
    func_t *pfn = getn_func(i);
    if (pfn == nullptr) continue;
    showAddr(pfn->startEA);
    found.insert(found.end(), arguments_taking(pfn, goal), pfn->startEA);
  }
  hide_wait_box();
  return found;
}

void show_function_with_this_struct_tid_as_parameter(tid_t goal) {
  if (goal == BADADDR) {
    print("show_function_with_this_struct_tid_as_parameter, bad goal tid\n");
    return;
  }
  func_chooser_t chooser;
  chooser.funcs = functions_taking_struct(goal);
  char title[struc_name_size] = {};
  get_struc_name(goal, title, sizeof(title));
  chooser.show(title);
  chooser.open_picked();
}
