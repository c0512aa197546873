// Readable values of the console's cells and mouse states in test failure messages.
#pragma once

#include <ostream>

#include "console/model.h"

namespace console {

inline void PrintTo(const Cell& cell, std::ostream* out) {
  *out << "{ch " << int{cell.ch} << ", attr 0x" << std::hex << int{cell.attr} << std::dec << "}";
}

inline void PrintTo(const MouseState& state, std::ostream* out) {
  *out << "{x " << state.x << ", y " << state.y << ", buttons " << int{state.buttons} << "}";
}

}  // namespace console
