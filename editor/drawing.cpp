// The drawing tools: painting and erasing canvas cells, and stepping the pen's colour and pattern.
#include <cstdint>

#include "console/console.h"
#include "editor/editor.h"

namespace editor {
namespace {

constexpr std::uint8_t kFullBlock = 219;

// Rewrites "Farbe" and the colour number (8 columns of row 1) in the new colour.
void ShowPenColour() {
  console::MouseHide();
  console::MoveCursor(kColourReadoutColumn, 1);
  console::SetTextColour(State.PenColour);
  console::WriteText("Farbe ");
  console::WriteInt(State.PenColour, 2);
  console::MouseShow();
}

// Takes the glyph and pattern number of the selector and rewrites "Muster" and the glyph (8
// columns of row 1) in the colour last set.
void ShowPenPattern() {
  console::MouseHide();
  State.PenGlyph = picture::PatternTable[State.PenSelector];
  State.PenPattern = picture::PatternOfGlyph(State.PenGlyph);
  console::MoveCursor(kPatternReadoutColumn, 1);
  console::WriteText("Muster ");
  console::WriteChar(State.PenGlyph);
  console::MouseShow();
}

}  // namespace

std::span<picture::CellCode> LayoutBytes() {
  if (State.HighRes == 1) return State.Picture50.bytes;
  return State.Picture25.bytes;
}

picture::CellCode& LayoutCell(int column, int row) {
  return State.HighRes == 1 ? State.Picture50.At(column, row) : State.Picture25.At(column, row);
}

// Paints the cell at the position taken for this turn; no wait, so a drag leaves a trail.
void PaintCell() {
  const int column = console::CellOfMouseUnits(State.PaintX);
  const int row = console::CellOfMouseUnits(State.PaintY);
  console::MoveCursor(column, row);
  LayoutCell(column, row) = picture::EncodeCell(State.PenPattern, State.PenColour);
  console::SetTextColour(State.PenColour);
  console::MouseHide();
  console::WriteChar(State.PenGlyph);
  console::MouseShow();
}

// Clears the grid cell under the mouse at the press and draws a black block there once the
// button is released.
void EraseCell() {
  const std::uint16_t cursor_x = console::MouseX();
  const std::uint16_t cursor_y = console::MouseY();
  console::MoveCursor(console::CellOfMouseUnits(cursor_x), console::CellOfMouseUnits(cursor_y));
  const std::uint16_t cell_y = console::MouseY();
  const std::uint16_t cell_x = console::MouseX();
  LayoutCell(console::CellOfMouseUnits(cell_x), console::CellOfMouseUnits(cell_y)) = 0;
  console::SetTextColour(0);
  WaitForRelease();
  console::MouseHide();
  console::WriteChar(kFullBlock);
  console::SetTextColour(State.PenColour);
  console::MouseShow();
}

void NextColour() {
  State.PenColour = State.PenColour >= 15 ? 1 : static_cast<std::uint8_t>(State.PenColour + 1);
  ShowPenColour();
}

void PreviousColour() {
  State.PenColour = State.PenColour <= 1 ? 15 : static_cast<std::uint8_t>(State.PenColour - 1);
  ShowPenColour();
}

void NextPattern() {
  State.PenSelector = State.PenSelector >= picture::kPatterns
                          ? 1
                          : static_cast<std::uint8_t>(State.PenSelector + 1);
  ShowPenPattern();
}

void PreviousPattern() {
  State.PenSelector = State.PenSelector <= 1 ? static_cast<std::uint8_t>(picture::kPatterns)
                                             : static_cast<std::uint8_t>(State.PenSelector - 1);
  ShowPenPattern();
}

}  // namespace editor
