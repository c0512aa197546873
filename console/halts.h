// The two ways a program run is cut short on purpose: a failed file or console step, and a
// terminating signal. Thrown where it happens, caught by the runner, which ends the run.
#pragma once

#include <string>

namespace console {

// Thrown to end the program after a failed file or console step. `report` is the complete
// run-time error report for standard output; `number` is the exit code.
struct IoHalt {
  int number = 0;
  std::string report;
};

// Thrown when a terminating signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, ...) has been
// recorded, or when the terminal has hung up (SIGHUP).
struct SignalHalt {
  int signal = 0;
};

}  // namespace console
