// Drawing one picture cell on the console, the same in both programs.
#pragma once

#include "picture/cell.h"

namespace picture {

// Decodes the cell code and, unless the cell is empty, writes its glyph at the cursor in its
// colour (blinking above 15). Returns what was decoded, for the caller's drawing state.
DecodedCell DrawCellAtCursor(CellCode code);

}  // namespace picture
