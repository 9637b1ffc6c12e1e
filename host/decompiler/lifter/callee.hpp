// What a call needs to know about its callee: the name it shows, how many arguments it takes
// and of which types, whether it returns a value, which convention passes `this`, and how many
// bytes of arguments it pops itself. From the prototype the database applies, else from a
// small library of the C runtime's and C++ runtime's common functions, else from its code.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "decompiler/lifter/decode.hpp"
#include "typeinf.hpp"

namespace lifter {

struct param {
  std::string type;  // "void *", "unsigned int", "" for a plain int
  bool pointer = false;
  bool is_unsigned = false;
};

struct callee_info {
  std::string name;        // as the call shows it; empty for an indirect call
  bool has_proto = false;  // params and returns are known
  std::vector<param> params;
  bool varargs = false;
  bool returns_void = false;
  bool thiscall = false;     // the first argument travels in ecx
  int purge = 0;             // bytes of stack arguments the callee removes (ret N)
  bool purge_known = false;  // from a prototype or the callee's own return
  bool noreturn = false;
  int pc_thunk_reg = -1;  // mov reg, [esp]; ret: the helper of position-independent code
};

// The name a call to target shows: a thunk shows its target's name.
std::string callee_name(ea_t target);

class callee_table {
 public:
  explicit callee_table(decoder &dec) : dec_(dec) {}
  const callee_info &lookup(ea_t target);
  decoder &dec() { return dec_; }
  // The prototype of a name from the built-in library; nullptr when it has none.
  static bool builtin(const std::string &name, callee_info *out);

 private:
  void scan_code(ea_t target, callee_info *ci);
  decoder &dec_;
  std::map<ea_t, callee_info> cache_;
};

// Whether any caller of the function reads eax after calling it (true when the function has
// no direct callers to look at: its value may be read through a pointer).
bool callers_read_eax(ea_t func, decoder &dec);

// Fills params/returns from a function type; false when t is no function type.
bool info_from_type(const qtype &t, const qtype &fields, callee_info *out);

}  // namespace lifter
