// The add-on registry as the host lists it.
#pragma once
#include "kernwin.hpp"

namespace ui {
qvector<qstring> addon_ids();  // in registration order
}
