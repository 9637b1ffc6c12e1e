// Functions.
#pragma once
#include "pro.hpp"

constexpr uint32 FUNC_NORET = 0x00000001;
constexpr uint32 FUNC_LIB = 0x00000004;
constexpr uint32 FUNC_FRAME = 0x00000010;
constexpr uint32 FUNC_THUNK = 0x00000080;  // thunk (jump) function
constexpr uint32 FUNC_TAIL = 0x00008000;   // a tail: a separate part of a function

struct func_t {
  ea_t startEA = BADADDR;
  ea_t endEA = BADADDR;  // excluded
  uint32 flags = 0;
  tid_t frame = BADNODE;  // frame structure id, BADNODE when none
  ea_t owner = BADADDR;   // of a tail: the start of the function it belongs to
  bool contains(ea_t ea) const { return ea >= startEA && ea < endEA; }
};

bool add_func(ea_t start, ea_t end, uint32 flags = 0);
// Tails: separate parts of a function (code a compiler moved away from it, such as its cold
// paths). get_func of an address in a tail gives the function the tail belongs to; get_fchunk
// gives the part itself (the function's entry part, or the tail with FUNC_TAIL set).
// get_func_qty and getn_func count functions, not their tails.
bool append_func_tail(func_t *pfn, ea_t ea1, ea_t ea2);
bool remove_func_tail(func_t *pfn, ea_t tail_ea);
func_t *get_fchunk(ea_t ea);
// The tails of a function in address order: first() and next() move to the next one,
// false when there is none; chunk() is the current one.
class func_tail_iterator_t {
 public:
  explicit func_tail_iterator_t(func_t *pfn) : owner_(pfn ? pfn->startEA : BADADDR) {}
  bool first();
  bool next();
  const func_t &chunk() const { return current_; }

 private:
  ea_t owner_;
  func_t current_;
};
bool del_func(ea_t ea);
func_t *get_func(ea_t ea);  // the function containing ea, nullptr when none
size_t get_func_qty();
func_t *getn_func(size_t n);  // by index, in address order
int get_func_num(ea_t ea);    // -1 when none
func_t *get_next_func(ea_t ea);
char *get_func_name(ea_t ea, char *buf, size_t bufsize);
// The comment is allocated with qalloc; the caller frees it with qfree. nullptr when none.
char *get_func_cmt(func_t *pfn, bool repeatable);
bool set_func_cmt(func_t *pfn, const char *cmt, bool repeatable);
// Target of a thunk: BADADDR when pfn is no thunk. *fptr receives the address of the function
// pointer an indirect thunk jumps through ("jmp [ptr]"), BADADDR for a direct jump.
ea_t calc_thunk_func_target(func_t *pfn, ea_t *fptr);
bool set_thunk_target(func_t *pfn, ea_t target);
// Creates the function's frame structure (a structure with the frame bit 0x40).
tid_t add_frame(func_t *pfn, asize_t frsize);
