#include "classes/class_info.hpp"

#include <algorithm>

bool add_class_function(class_info_t *ci, ea_t ea) {
  qvector<ea_t> &funcs = ci->functions;
  if (funcs.size() >= max_class_list_entries) return false;
  if (std::find(funcs.begin(), funcs.end(), ea) != funcs.end()) return false;
  funcs.push_back(ea);
  return true;
}
