// The picture display: one picture file into the 80 x 25 grid and onto the screen.
#include <cstdint>
#include <string>

#include "console/console.h"
#include "picture/cell.h"
#include "picture/draw.h"
#include "picture/files.h"
#include "viewer/viewer.h"

namespace viewer {
namespace {

// First and last row and the last column of the grid that are drawn: the canvas.
constexpr int kFirstDrawnRow = picture::kFirstCanvasRow;
constexpr int kLastDrawnRow = picture::Picture25::kRows - 1;
constexpr int kLastDrawnColumn = picture::kLastCanvasColumn;

// The text colour at the start and end of a display: light grey.
constexpr int kDisplayColour = console::kLightGrey;

// The grid of the last display, kept for the whole run.
picture::Picture25 display_grid{};

// Says that the file is missing and waits for a key without taking it, so that the caller's
// wait sees the same key.
void ReportMissingFile(const std::string& name) {
  console::WriteText(console::FromUtf8("Datei "));
  console::WriteText(name);
  console::WriteText(console::FromUtf8(".ZKR nicht auffindbar. Vorgang abgebrochen."));
  console::WriteLineEnd();
  console::WriteText(console::FromUtf8("Drücken Sie eine beliebige Taste, um fortzufahren."));
  console::WriteLineEnd();
  while (!console::KeyAvailable()) {
  }
}

// Draws one grid cell at its own screen position; the display window starts at screen row 2.
void DrawCell(int column, int row) {
  console::MoveCursor(column, row - 1);
  picture::DrawCellAtCursor(display_grid.At(column, row));
}

// Draws the canvas cells column by column into a cleared window over rows 2 to 24.
void DrawCanvas() {
  console::SetWindow(1, kFirstDrawnRow, console::kColumns, kLastDrawnRow);
  console::ClearWindow();
  for (int column = 1; column <= kLastDrawnColumn; ++column) {
    for (int row = kFirstDrawnRow; row <= kLastDrawnRow; ++row) DrawCell(column, row);
  }
}

}  // namespace

void ShowPicture(std::string name) {
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  display_grid.Clear();
  console::SetTextColour(kDisplayColour);
  const std::string file_name = picture::PictureFileName(name);
  if (!picture::FileExists(file_name)) {
    ReportMissingFile(name);
    return;
  }
  console::ClearWindow();
  picture::ReadPictureFile(file_name, display_grid.bytes.data(), display_grid.bytes.size());
  DrawCanvas();
  console::SetWindow(1, 1, console::kColumns, picture::Picture25::kRows);
  console::SetTextColour(kDisplayColour);
}

const picture::Picture25& DisplayGrid() {
  return display_grid;
}

}  // namespace viewer
