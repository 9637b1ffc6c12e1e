// Structuring: the block graph as nested C statements. Two-way branches become if / else up
// to the branch's immediate post-dominator, back edges make loops (while, do-while) left by
// break and entered again by continue, jump tables become switch, and whatever flow does not
// nest becomes goto LABEL_n. Every block appears once.
#pragma once
#include <functional>
#include <vector>

#include "decompiler/lifter/dataflow.hpp"

namespace lifter {

struct snode {
  enum kind { code, if_, loop, do_loop, while_loop, go, brk, cont, ret, sw } k = code;
  int block = -1;            // code: whose statements; go: the target; ret: whose return
  eptr cond;                 // if_, while_loop, do_loop
  bool negate = false;       // if_: the block's condition inverted
  std::vector<snode> body;   // if_: then; loops: body
  std::vector<snode> other;  // if_: else
  std::vector<std::pair<std::vector<int64_t>, std::vector<snode>>> cases;  // sw
  int label_block = -1;  // a label before this node (the block a goto names)
};

// empty_block: the block writes no statement (its test can move into a while).
std::vector<snode> structure_body(const flow_graph &g, const lifted_body &body,
                                  const std::function<bool(int)> &empty_block,
                                  std::vector<char> *labelled);

}  // namespace lifter
