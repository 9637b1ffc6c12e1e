// Symbolic execution of one basic block: registers, the frame's slots and the flags hold
// values (expressions over the block's inputs); stores, calls and returns become statements.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "decompiler/lifter/callee.hpp"
#include "decompiler/lifter/expr.hpp"
#include "decompiler/lifter/flow.hpp"

namespace lifter {

constexpr int ESP = 4;
constexpr int FIRST_SLOT = 8;  // locations 0..7 are the registers, then frame slots

// The base of an input: 0 the value at the block's start (a variable when it crosses blocks),
// 1 the value at the function's entry (an argument), 2 a register never set on this path.
constexpr int IN_BLOCK = 0, IN_ENTRY = 1, IN_UNSET = 2;
eptr entry_input(int loc);
eptr unset_input(int loc);

enum class stmt_kind {
  call,      // rhs: the call; its result is used when result(id) is printed
  store,     // lhs = rhs
  snapshot,  // a value kept before memory changes; printed only when used
  assign,    // a crossing variable set at the block's end: lhs = rhs
  opaque,    // a register an __asm statement set
  asm_text,  // __asm { text }
  memset,    // rep stos as a call of the decompiler's helper
  qmemcpy,   // rep movs
};

struct stmt {
  stmt_kind k = stmt_kind::store;
  eptr lhs, rhs;
  ea_t ea = 0;
  int loc = -1;  // the register that holds a result (its comment)
  std::string text;
};

struct flags_state {
  enum kind { none, cmp, test, result } k = none;
  eptr a, b;  // cmp a, b; test a, b; result: a is the value the operation left
  int width = 4;
  bool logic = false;  // and/or/xor/test: no overflow, no carry
};

struct block_state {
  std::vector<int> stmts;     // statement ids in order
  eptr cond;                  // branch: the condition of taking succ[0]
  eptr index;                 // table: the switch value
  eptr ret;                   // ret/tailcall: eax, nullptr when it holds nothing
  std::map<int, eptr> final;  // every location the block changed or read
  std::map<int, eptr> in;     // the constant inputs it started from
  flags_state flags_out;
  int ret_call = -1;  // tailcall: the call statement
};

struct frame_slot {
  int base;
  int64_t off;
};

struct lift_error {
  ea_t ea;
  std::string why;
};

// The whole function's state the blocks share.
struct machine_context {
  const flow_graph &g;
  callee_table &callees;
  std::vector<stmt> stmts;
  std::vector<frame_slot> slots;  // location - FIRST_SLOT
  std::map<std::pair<int, int64_t>, int> slot_index;
  std::set<std::pair<int, int64_t>> addressed;  // slots whose address the code takes
  std::set<std::pair<int, int64_t>> escaped;    // found in this run
  std::vector<ea_t> call_eas;                   // by statement id, BADADDR for others
  int64_t lowest = 0;                           // the lowest esp offset from the entry
  bool realigned = false;
  int64_t ebp_off = 0;  // ebp's offset when it is a frame pointer
  int ebp_base = -1;

  // Calls of callees whose clean-up is unknown that look like returning a structure through a
  // hidden pointer (its first argument a frame address or this function's own hidden
  // pointer): such callees pop that pointer (ret 4). Which of them do is what makes the
  // stack balance; the lifter tries them when it does not.
  std::set<ea_t> assumed_purge;
  std::vector<ea_t> purge_candidates;

  machine_context(const flow_graph &graph, callee_table &c) : g(graph), callees(c) {}
  int slot_loc(int base, int64_t off);
  int add_stmt(stmt s);
};

// Runs block b from its constant inputs and the flags its single predecessor left; throws
// lift_error on what it cannot follow.
block_state run_block(machine_context &m, int b, const std::map<int, eptr> &in,
                      const flags_state &flags_in);

bool is_constant_value(const eptr &e);  // a frame address or an entry value: not a variable

}  // namespace lifter
