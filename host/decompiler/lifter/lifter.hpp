// Decompiling from the instructions: a function's machine code lifted to the pseudocode text
// the decompiler would print before it knows types, which the pseudocode parser then reads
// like any other source.
#pragma once
#include <vector>

#include "pro.hpp"

struct func_t;

struct lifted_source {
  qstring text;                // the function's section: header, declarations, body
  std::vector<ea_t> call_eas;  // the call instruction of each call the text makes, in order
};

// False with the address and the reason when the code cannot be followed; a body is never
// guessed.
bool lift_function(func_t *pfn, lifted_source *out, ea_t *errea, qstring *why);

// Whether `decompile` reads this function from its instructions even where a pseudocode
// source exists (the user asked to compare the two).
void set_lifted_decompilation(ea_t ea, bool lifted);
bool lifted_decompilation(ea_t ea);
