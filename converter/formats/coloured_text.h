// The canvas as UTF-8 text with ANSI colours, for `cat` in a terminal.
#pragma once

#include <string>

#include "console/terminal_profile.h"
#include "converter/canvas/canvas.h"
#include "converter/formats/requests.h"

namespace converter {

// Every row in full (80 cells), each cell's glyph as Unicode in the colours of its attribute
// (exact VGA colours, the nearest of 256, or the 16 ANSI colours; blink as blink), the
// attributes reset at the end of each row, and a line feed after it.
std::string ColouredText(const Canvas& canvas, console::ColourMode mode);

// The writer of the format, in the colours the run asks for.
std::string WriteColouredText(const WriteRequest& request);

}  // namespace converter
