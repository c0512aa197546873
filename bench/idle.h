// CPU use of a program left alone.
#pragma once

#include <cstddef>
#include <string>

#include "bench/pty_process.h"

namespace bench {

struct IdleFigure {
  std::string state;
  double cpu_percent = 0;
  std::size_t bytes = 0;  // written while idle
};

// Reads the program's output for `seconds` while nothing is sent to it, and returns the share of
// one CPU that its main task ran meanwhile.
IdleFigure MeasureIdle(PtyProcess& program, const std::string& state, double seconds);

}  // namespace bench
