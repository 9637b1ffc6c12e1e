// The whole function's blocks run symbolically: frame addresses and entry values carried
// from block to block as constants, the locations whose values cross blocks found by
// liveness, and the assignments each block makes to those variables before it leaves.
#pragma once
#include "decompiler/lifter/machine.hpp"

namespace lifter {

struct lifted_block {
  block_state st;
  std::vector<int> tail;  // statements after the block's own: saved values, then assignments
};

struct lifted_body {
  std::vector<lifted_block> blocks;
  std::vector<int> rpo;  // blocks in reverse post-order
};

// Throws lift_error.
void run_dataflow(machine_context &m, lifted_body *out);

}  // namespace lifter
