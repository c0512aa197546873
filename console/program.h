// How a program run ends, and running a program on the controlling terminal.
#pragma once

#include <stdexcept>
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

// Acts on the signals recorded since the last check: raises SignalHalt for a terminating one;
// a stop request gives the terminal back and stops, a continue takes it again and draws the
// whole screen anew.
void CheckSignals();

// Thrown by the scripted device when the program waits for input and the script has nothing
// left, so that a test never hangs.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProgramOptions {
  const char* name = "";  // for the one-line message when there is no controlling terminal
  bool mouse = false;     // enable mouse reporting
  int rows = 25;          // rows of the emulated screen at start
};

// Writes the picture in memory somewhere safe when a run ends abnormally; returns the line for
// standard error that names where it went (empty when nothing was written).
using RescueFunction = std::string (*)();

// Runs `body` on the controlling terminal and returns the exit code:
// - normal return: the terminal restored, the screen's text up to the cursor repeated on the
//   normal screen (the farewell), 0 (or the end by a terminating signal that came meanwhile);
// - IoHalt: rescue, terminal restored, rescue line on standard error, report on standard output,
//   the error number;
// - SignalHalt: rescue, terminal restored, rescue line on standard error, the signal raised
//   again with its default action;
// - no controlling terminal: one line on standard error, 1.
// The rescue always comes first; the restore and the last lines wait a bounded time at most for
// a terminal or pipe that takes nothing, and a closed pipe fails only its own line. A crash, or
// a second terminating signal while the first is handled, restores the terminal from the
// signal handler and ends the program by that signal at once.
int RunOnTerminal(const ProgramOptions& options, void (*body)(), RescueFunction rescue = nullptr);

}  // namespace console
