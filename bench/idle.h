// CPU use of a program left alone.
#pragma once

#include <string>

#include "bench/editor_figures.h"
#include "bench/pty_process.h"

namespace bench {

// Reads the program's output for `seconds` while nothing is sent to it, and returns the share of
// one CPU that its main task ran meanwhile.
IdleFigure MeasureIdle(PtyProcess& program, const std::string& state, double seconds);

}  // namespace bench
