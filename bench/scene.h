// What the benchmark shows the programs: a picture as a user would paint it, and the mouse
// reports of a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Picture files of a layout (25 or 50 rows), the raw cell grid column by column: a landscape as a
// user paints one (wide areas of one colour, a frame, empty air), and a picture of random cells
// (a random pattern and colour in every cell, so that nearly every cell changes colour).
std::string LandscapePicture(int rows);
std::string RandomPicture(int rows);

// SGR mouse reports at a 1-based terminal cell: motion without a button, motion with the left
// button held, and press and release of a button (0 left, 2 right).
std::string MotionReport(int column, int row);
std::string DragReport(int column, int row);
std::string PressReport(int button, int column, int row);
std::string ReleaseReport(int button, int column, int row);
// Moves to a cell, then presses and releases the left button there.
std::string Click(int column, int row);

}  // namespace bench
