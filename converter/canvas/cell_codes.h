// Cell codes and the screen cells they draw on the canvas, both ways.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/model.h"
#include "picture/cell.h"

namespace converter {

// The screen cell a code leaves on the canvas, as the programs draw it: its glyph in its colour
// on black (blinking for colours above 15); the empty code leaves the blank of a cleared canvas.
console::Cell CanvasCellOf(picture::CellCode code);

// Whether a pen paints the code: the empty code, or a pattern 1 to 12 in a colour 1 to 15.
bool IsPenCode(picture::CellCode code);

// The code that draws exactly this cell (a blank on black is the empty code, whatever its
// foreground), a pen's code where there is one; none when no code draws it.
std::optional<picture::CellCode> CodeOfCanvasCell(const console::Cell& cell);

// Every code once: the pen's codes first (the empty one first of all), then the others.
const std::vector<picture::CellCode>& CodesPenFirst();

}  // namespace converter
