// Cross-references.
#pragma once
#include "pro.hpp"

enum cref_t : uchar { fl_U = 0, fl_CF = 16, fl_CN = 17, fl_JF = 18, fl_JN = 19, fl_F = 21 };
enum dref_t : uchar { dr_U = 0, dr_O = 1, dr_W = 2, dr_R = 3, dr_T = 4, dr_I = 5 };
constexpr uchar XREF_USER = 32;

bool add_dref(ea_t from, ea_t to, dref_t type);
void del_dref(ea_t from, ea_t to);
bool add_cref(ea_t from, ea_t to, cref_t type);
bool del_cref(ea_t from, ea_t to, bool expand);

// Data references to an address, in ascending order of the referring address.
ea_t get_first_dref_to(ea_t to);
ea_t get_next_dref_to(ea_t to, ea_t current);
ea_t get_first_dref_from(ea_t from);
ea_t get_next_dref_from(ea_t from, ea_t current);
// Code references (calls and jumps; ordinary flow excluded).
ea_t get_first_cref_to(ea_t to);
ea_t get_next_cref_to(ea_t to, ea_t current);
ea_t get_first_fcref_from(ea_t from);
ea_t get_next_fcref_from(ea_t from, ea_t current);

struct xref_info_t {
  ea_t from, to;
  uchar type;  // cref_t or dref_t
  bool iscode;
  bool user;
};
// Every reference to `to`, code and data, in ascending order of `from`.
qvector<xref_info_t> get_xrefs_to(ea_t to);
qvector<xref_info_t> get_xrefs_from(ea_t from);
