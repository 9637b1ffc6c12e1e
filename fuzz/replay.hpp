// The check that an input's result does not depend on the inputs played before it. With
// QUILLON_FUZZ_REPLAY set in the environment a target plays every input twice, the second
// time right after itself rather than after another input, and the two results must be the
// same: a difference is state one input left for the next, which would make a fault found
// after it impossible to reproduce from the input alone.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

inline bool replay_each_input() {
  static const bool on = std::getenv("QUILLON_FUZZ_REPLAY") != nullptr;
  return on;
}

// Stops the fuzzer with both results when the second play of an input differs.
inline void check_same_replay(const char *target, const std::string &first,
                              const std::string &second) {
  if (first == second) return;
  fprintf(stderr, "%s: a second play differs\n--- first\n%s\n--- second\n%s\n", target,
          first.c_str(), second.c_str());
  abort();
}
