// The two modal list choosers several commands share: a list of functions and a list of
// structures. Each keeps the row the user picked (1-based; 0 or less: nothing picked).
#pragma once
#include "core/sdk.hpp"

struct func_chooser_t {
  qvector<ea_t> funcs;
  int picked = 0;

  // Shows the functions under `title`; stores and returns the picked row.
  int show(const char *title);
  // Opens the picked function's pseudocode in the existing pseudocode window, if any.
  void open_picked();
};

struct struc_chooser_t {
  qvector<tid_t> strucs;
  int picked = 0;

  // Shows the structures' names under `title` in a column `width` characters wide; stores and
  // returns the picked row.
  int show(const char *title, int width);
};
