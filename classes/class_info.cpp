#include "classes/class_info.hpp"

#include <algorithm>

namespace {

// Below this many functions a walk over the list costs less than making a set of it.
constexpr size_t indexed_from = 32;

}  // namespace

class_functions_appender_t::class_functions_appender_t(class_info_t *ci) : ci_(ci) {}

bool class_functions_appender_t::listed(ea_t ea) {
  const qvector<ea_t> &list = ci_->functions;
  if (!indexed_ && list.size() < indexed_from)
    return std::find(list.begin(), list.end(), ea) != list.end();
  if (!indexed_) {
    listed_.insert(list.begin(), list.end());
    indexed_ = true;
  }
  return listed_.count(ea) != 0;
}

bool class_functions_appender_t::add(ea_t ea) {
  if (ci_->functions.size() >= max_class_list_entries || listed(ea)) return false;
  ci_->functions.push_back(ea);
  if (indexed_) listed_.insert(ea);
  return true;
}
