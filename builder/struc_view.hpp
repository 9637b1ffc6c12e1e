// The record of the open "new structure" view, handed to its keyboard, popup and hint
// callbacks and to the function-list commands they call.
#pragma once
#include "builder/new_struc.hpp"

struct struc_view_t {
  TForm *form = nullptr;
  TCustomControl *viewer = nullptr;
  new_struc_t *builder = nullptr;
};
