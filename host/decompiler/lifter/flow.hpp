// A function's control flow: its instructions reached from the entry, cut into basic blocks,
// with the successors each block's last instruction gives (jumps, branches, jump tables).
#pragma once
#include <string>
#include <vector>

#include "decompiler/lifter/decode.hpp"

struct func_t;

namespace lifter {

enum class block_end {
  fall,      // runs into the next block
  jump,      // jmp: succ[0]
  branch,    // jcc: succ[0] taken, succ[1] not taken
  ret,       // ret [N]
  tailcall,  // jmp to another function: a call whose result is returned
  stop,      // a call that does not return, hlt, ud2
  table,     // jmp through a table: succ[i] for index i
};

struct block {
  ea_t start = 0;
  size_t first = 0, last = 0;  // instruction indices [first, last)
  block_end end = block_end::fall;
  std::vector<int> succ;
  std::vector<int> pred;
  ea_t table_read = BADADDR;  // table: the instruction that reads the table, and its index
  unsigned table_index = 0;
};

struct flow_graph {
  std::vector<insn> insns;    // in address order
  std::vector<block> blocks;  // blocks[0] is the entry
  // Jump tables: the index operand's register is in the table insn; entries resolved to blocks.
  std::string error;
  ea_t error_ea = BADADDR;
};

// Callees after which control never comes back.
bool is_noreturn_name(const std::string &name);
ea_t direct_target(const insn &i);
bool is_jcc(unsigned id);  // BADADDR unless the operand is an immediate address

bool build_flow(func_t *pfn, decoder &dec, flow_graph *g);

}  // namespace lifter
