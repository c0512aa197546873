// The fuzzers' check: a broken expectation ends the run with a message that libFuzzer keeps
// beside the crash it reports.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Aborts with `what` on standard error when `condition` does not hold.
inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
