#include "converter/canvas/cell_codes.h"

#include <array>

#include "picture/draw.h"

namespace converter {
namespace {

constexpr int kPenColours = 15;

const std::array<console::Cell, 256>& CanvasCells() {
  static const std::array<console::Cell, 256> cells = [] {
    std::array<console::Cell, 256> table{};
    for (std::size_t code = 0; code < table.size(); ++code) {
      console::Model screen;
      screen.MoveCursor(1, 1);
      picture::DrawCellAtCursor(screen, static_cast<picture::CellCode>(code));
      table[code] = screen.At(1, 1);
    }
    return table;
  }();
  return cells;
}

// The code of each pattern glyph and attribute, pen codes chosen over the others.
const std::array<std::array<std::int16_t, 256>, picture::kPatterns + 1>& CodesOfCells() {
  static const auto codes = [] {
    std::array<std::array<std::int16_t, 256>, picture::kPatterns + 1> table{};
    for (auto& row : table) row.fill(-1);
    for (const picture::CellCode code : CodesPenFirst()) {
      const console::Cell& cell = CanvasCells()[code];
      const std::uint8_t pattern = picture::PatternOfGlyph(cell.ch);
      std::int16_t& entry = table[pattern][cell.attr];
      if (pattern != 0 && entry < 0) entry = code;
    }
    return table;
  }();
  return codes;
}

}  // namespace

console::Cell CanvasCellOf(picture::CellCode code) {
  return CanvasCells()[code];
}

bool IsPenCode(picture::CellCode code) {
  if (code == 0) return true;
  const int colour = code % 20;
  const int pattern = code / 20;
  return colour >= 1 && colour <= kPenColours && pattern >= 1 && pattern <= picture::kPatterns;
}

std::optional<picture::CellCode> CodeOfCanvasCell(const console::Cell& cell) {
  if (console::BackgroundOf(cell.attr) != 0) return std::nullopt;
  if (cell.ch == ' ') return picture::CellCode{0};
  const std::uint8_t pattern = picture::PatternOfGlyph(cell.ch);
  if (pattern == 0) return std::nullopt;
  const std::int16_t code = CodesOfCells()[pattern][cell.attr];
  if (code < 0) return std::nullopt;
  return static_cast<picture::CellCode>(code);
}

const std::vector<picture::CellCode>& CodesPenFirst() {
  static const std::vector<picture::CellCode> codes = [] {
    std::vector<picture::CellCode> order;
    for (int code = 0; code < 256; ++code) {
      if (IsPenCode(static_cast<picture::CellCode>(code))) {
        order.push_back(static_cast<picture::CellCode>(code));
      }
    }
    for (int code = 0; code < 256; ++code) {
      if (!IsPenCode(static_cast<picture::CellCode>(code))) {
        order.push_back(static_cast<picture::CellCode>(code));
      }
    }
    return order;
  }();
  return codes;
}

}  // namespace converter
