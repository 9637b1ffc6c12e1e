// C++ names as the pseudocode shows them (five::five, operator new) and the addresses they
// stand for.
#pragma once
#include "pro.hpp"

// The address whose mangled name shows as `shown` ("five::~five", "operator new"); the
// lowest of several; BADADDR when none does.
ea_t find_by_shown_name(const qstring &shown);
