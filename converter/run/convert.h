// The converter's run: each picture read, drawn as the editor's canvas and written in the
// chosen format.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "converter/run/progress_line.h"

namespace converter {

// The whole program, on the arguments after its name; gives the exit code. The progress line
// reads `clock` (the program's is the steady clock; a test's decides when the line is due).
int Main(const std::vector<std::string>& arguments,
         const ProgressClock& clock = std::chrono::steady_clock::now);

}  // namespace converter
