// A decompiled function's printed lines as one text, for a replay to compare.
#pragma once
#include <string>

#include "fuzz/replay.hpp"
#include "hexrays.hpp"

// Empty unless a replay compares it: copied out for every input, a large function's text would
// add a copy per line to each run.
inline std::string text_for_replay(const strvec_t &lines) {
  if (!replay_each_input()) return std::string();
  std::string text;
  for (const simpleline_t &line : lines) {
    text += line.line.c_str();
    text += '\n';
  }
  return text;
}
