// Names: user names, dummy names (sub_, loc_, off_, dword_...), demangled display.
#pragma once
#include "pro.hpp"

constexpr int SN_CHECK = 0x01;    // refuse a name that is not a valid identifier
constexpr int SN_NOCHECK = 0x00;  // replace invalid characters by '_'
constexpr int SN_PUBLIC = 0x04;
constexpr int SN_NOWARN = 0x100;
constexpr int SN_LOCAL = 0x200;

// Name of `ea` as seen from `from` (BADADDR: as a global name). A dummy name is generated
// for referenced addresses without a user name. Returns buf, or nullptr when there is none.
char *get_name(ea_t from, ea_t ea, char *buf, size_t bufsize);
// The name itself, not demangled: the user name, else the dummy name; nullptr for a local
// name seen from outside its function and for an address without any name.
char *get_true_name(ea_t from, ea_t ea, char *buf, size_t bufsize);
qstring get_name_str(ea_t ea);
// Demangled form of the name; returns its length. -1 when the address has no name, or when
// strict is set and the name does not demangle (otherwise the name itself is given).
ssize_t get_demangled_name(ea_t from, ea_t ea, char *buf, size_t bufsize, uint32 inhibitor,
                           int demform, int strict);
ssize_t get_colored_demangled_name(ea_t from, ea_t ea, char *buf, size_t bufsize, uint32 inhibitor,
                                   int demform, int strict);
// Demangles a C++ (Itanium or MSVC) name (a thunk's too: "._Znwj"); empty when it is not
// mangled.
qstring demangle_name(const char *name, uint32 disable_mask);
// The demangled name as IDA shows names by default: without the parameters ("five::five",
// "operator new"); empty when the name is not mangled.
qstring short_demangled_name(const char *name);
// The name of ea as IDA shows it by default: demangled without parameters when it is
// mangled, else the name itself; nullptr when there is none.
char *get_short_name(ea_t from, ea_t ea, char *buf, size_t bufsize);

bool set_name(ea_t ea, const char *name, int flags = SN_CHECK);
bool del_global_name(ea_t ea);
// The address of the name; for the name of a structure its id (structures are named netnodes
// too). BADADDR when nothing has the name.
ea_t get_name_ea(ea_t from, const char *name);

// Identifier rules shared by names and structure members: letters, digits, '_', '$', '?',
// '@' and '.', not starting with a digit, at most MAXNAMELEN - 1 characters.
constexpr size_t MAXNAMELEN = 512;
bool isident(const char *name);
bool is_valid_member_name(const char *name);
