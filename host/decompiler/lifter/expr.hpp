// Values of the lifted machine: small immutable expression trees that print as the C text the
// decompiler shows before it knows types (integers, byte arithmetic, `_DWORD` loads).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lifter {

struct expr;
using eptr = std::shared_ptr<const expr>;

enum class ek {
  num,        // an integer constant; text holds a preset spelling (string literal, &name)
  name,       // a variable, argument or global by name (text)
  input,      // the value a location holds when a block starts (loc)
  stackaddr,  // an address in the frame: base (0 at entry, 1 after realignment) + value
  undef,      // a register the last call or instruction left without a known value
  load,       // *(T *)a[0], width bytes
  binop,      // a[0] text a[1]
  unop,       // text a[0]  ("-", "~", "!")
  cast,       // (text)a[0]
  call,       // a[0](a[1]...) or text(a[1]...) for a named callee; id = its statement
  result,     // the value statement `id` left (a call result or a saved snapshot)
  cond,       // a[0] ? a[1] : a[2]
};

struct expr {
  ek k = ek::num;
  int64_t v = 0;  // constant value, stack offset
  int base = 0;   // stackaddr base
  int width = 4;  // load width in bytes
  int loc = -1;   // input location
  int id = -1;    // statement of a call or result
  bool is_unsigned = false;
  // num: a value the code computed from its own position (a pc thunk's return address, the
  // GOT base and what is added to it). It denotes an address however small it is, and reads
  // as what lies there.
  bool is_address = false;
  std::string text;
  std::vector<eptr> a;
};

eptr num(int64_t v, bool is_unsigned = false);
eptr spelled(int64_t v, const std::string &text);  // a constant with its own spelling
eptr address_num(int64_t v);                       // a position-derived address
eptr named(const std::string &n);
eptr input(int loc);
eptr stackaddr(int base, int64_t off);
eptr undef(int loc = -1);  // loc: the register left so, read as its variable
eptr load(eptr addr, int width, const std::string &type = "");
eptr binop(const std::string &op, eptr l, eptr r);
eptr unop(const std::string &op, eptr x);
eptr cast(const std::string &type, eptr x);
eptr cond(eptr c, eptr t, eptr f);
eptr result(int id);

// Simplifying builders: constant folding, `x + 0`, `(a + 4) + 4` -> `a + 8`.
eptr add(eptr l, eptr r);
eptr sub(eptr l, eptr r);
eptr logical_not(eptr c);

bool is_num(const eptr &e, int64_t *v = nullptr);
bool same(const eptr &a, const eptr &b);
bool has_load(const eptr &e);  // reads memory, so a store or call may change it
// Every input location and statement result the value refers to.
void inputs_of(const eptr &e, std::vector<int> *locs, std::vector<int> *results);

// Names for what a printed value refers to: inputs, stack addresses and results.
struct namer {
  virtual ~namer() = default;
  virtual std::string input_name(int loc, int base) = 0;
  virtual std::string result_name(int id) = 0;
  virtual std::string stack_name(int base, int64_t off) = 0;  // the frame variable there
  virtual std::string call_text(int id) = 0;                  // a result that is inlined
  virtual bool inline_result(int id) = 0;
  virtual std::string ret_type(int call_id) = 0;  // "int" when its result is used, else "void"
};

std::string print(const eptr &e, namer &n);
const char *width_type(int width);  // _BYTE, _WORD, _DWORD, _QWORD

}  // namespace lifter
