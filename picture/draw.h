// Drawing picture cells on the console, the same in both programs and in the converter: one cell,
// and the whole canvas of a grid.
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

// The redraw of a grid on a screen of its layout: the canvas window (rows 2 to the last but one)
// set and cleared, then every canvas cell drawn at its own position, column by column. The window
// stays the canvas's. Returns the last cell decoded (column 79 of the last canvas row).
DecodedCell DrawCanvas(console::Model& screen, const Picture25& grid);
DecodedCell DrawCanvas(console::Model& screen, const Picture50& grid);

// The same on the program-wide console.
DecodedCell DrawCanvas(const Picture25& grid);
DecodedCell DrawCanvas(const Picture50& grid);

}  // namespace picture
