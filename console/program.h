// Running a program on the controlling terminal: every way out of the run mapped to an exit.
#pragma once

#include <string>

namespace console {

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
//   the error number (or the end by a terminating signal that came meanwhile);
// - SignalHalt: rescue, terminal restored, rescue line on standard error, the signal raised
//   again with its default action;
// - no controlling terminal: one line on standard error, 1.
// The rescue always comes first; the restore and the last lines wait a bounded time at most for
// a terminal or pipe that takes nothing, and a closed pipe or a file at its size limit fails only
// its own line. Terminating signals that come together lead to one ending. A crash, or a further
// terminating signal once the ending has taken longer than kCutShortAfterMs, restores the
// terminal from the signal handler and ends the program by that signal at once.
int RunOnTerminal(const ProgramOptions& options, void (*body)(), RescueFunction rescue = nullptr);

}  // namespace console
