/*
 * Keeps the table of named functions that set_idc_func_ex fills and call_idc_func searches and
 * runs. A name appears at most once, because registering looks it up first and overwrites a match.
 * When a module goes, drop_idc_functions_in removes the entries whose code lies in its address
 * range.
 */
#include "ui/idc_functions.hpp"

#include <algorithm>

#include "name.hpp"

namespace ui {
namespace {

qvector<idc_function_t> &registry() {
  static qvector<idc_function_t> r;
  return r;
}

qvector<idc_function_t>::iterator find(const char *name) {
  return std::find_if(registry().begin(), registry().end(),
                      [&](const idc_function_t &f) { return f.name == name; });
}

}  // namespace

const qvector<idc_function_t> &idc_functions() { return registry(); }

qvector<qstring> drop_idc_functions_in(const void *lo, const void *hi) {
  qvector<qstring> dropped;
  auto l = reinterpret_cast<uintptr_t>(lo), h = reinterpret_cast<uintptr_t>(hi);
  qvector<idc_function_t> &r = registry();
  for (auto it = r.begin(); it != r.end();) {
    auto p = reinterpret_cast<uintptr_t>(it->fp);
    if (p >= l && p < h) {
      dropped.push_back(it->name);
      // erase returns the following element, so the iterator advances only in the other branch.
      it = r.erase(it);
    } else {
      ++it;
    }
  }
  return dropped;
}

}  // namespace ui

// A null fp unregisters the name, and fails when it is not there.
bool set_idc_func_ex(const char *name, idc_func_t *fp, const char *args, int extfunc_flags) {
  if (name == nullptr || !isident(name)) return false;
  auto it = ui::find(name);
  if (fp == nullptr) {
    if (it == ui::registry().end()) return false;
    ui::registry().erase(it);
    return true;
  }
  ui::idc_function_t f{name, fp, args != nullptr ? args : ""};
  if (it != ui::registry().end())
    *it = f;
  else
    ui::registry().push_back(f);
  return true;
}

bool call_idc_func(const char *name, const idc_value_t *args, size_t nargs, idc_value_t *result,
                   error_t *status) {
  if (name == nullptr) return false;
  auto it = ui::find(name);
  if (it == ui::registry().end() || nargs != it->args.size()) return false;
  // The function gets copies, so it may change its arguments freely.
  qvector<idc_value_t> argv(args, args + nargs);
  // Types must match exactly, one code per argument; nothing is converted.
  for (size_t i = 0; i < nargs; ++i)
    if (argv[i].vtype != it->args[i]) return false;
  idc_value_t res;
  error_t e = it->fp(argv.data(), &res);
  if (result != nullptr) *result = res;
  if (status != nullptr) *status = e;
  // True means the function ran; its own failure shows only in *status.
  return true;
}
