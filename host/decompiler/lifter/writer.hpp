// The text writer: the structured body as the pseudocode Hex-Rays prints before it knows
// types, with the function's header, its arguments a1... and its locals v... declared with
// the locations Hex-Rays names in their comments.
#pragma once
#include <string>
#include <vector>

#include "decompiler/lifter/structure.hpp"

namespace lifter {

struct written_function {
  std::string text;
  std::vector<ea_t> call_eas;  // the code's calls in the order the text makes them
};

written_function write_function(func_t *pfn, machine_context &m, const lifted_body &body);

}  // namespace lifter
