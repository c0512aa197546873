// Drawing one picture cell on the console, the same in both programs and in the converter.
#pragma once

#include "console/model.h"
#include "picture/cell.h"

namespace picture {

// Decodes the cell code and, unless the cell is empty, writes its glyph at the cursor of
// `screen` in its colour (blinking above 15). Returns what was decoded, for the caller's
// drawing state.
DecodedCell DrawCellAtCursor(console::Model& screen, CellCode code);

// The same on the program-wide console.
DecodedCell DrawCellAtCursor(CellCode code);

}  // namespace picture
