// The converter's run: each picture read, drawn as the editor's canvas and written in the
// chosen format.
#pragma once

#include <string>
#include <vector>

namespace converter {

// The whole program, on the arguments after its name; gives the exit code.
int Main(const std::vector<std::string>& arguments);

}  // namespace converter
