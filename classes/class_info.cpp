#include "classes/class_info.hpp"

class_functions_appender_t::class_functions_appender_t(class_info_t *ci)
    : ci_(ci), listed_(ci->functions.begin(), ci->functions.end()) {}

bool class_functions_appender_t::add(ea_t ea) {
  if (ci_->functions.size() >= max_class_list_entries) return false;
  if (!listed_.insert(ea).second) return false;
  ci_->functions.push_back(ea);
  return true;
}
