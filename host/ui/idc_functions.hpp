// The IDC functions registered by plug-ins.
#pragma once
#include "kernwin.hpp"

namespace ui {

struct idc_function_t {
  qstring name;
  idc_func_t *fp = nullptr;
  qstring args;  // VT_* codes
};
const qvector<idc_function_t> &idc_functions();
qvector<qstring> drop_idc_functions_in(const void *lo, const void *hi);

}  // namespace ui
