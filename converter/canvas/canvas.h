// What the editor's screen shows of a picture: the picture file loaded in the layout that its
// size gives (2000 bytes: 80 x 25, 4000 bytes: 80 x 50) and its canvas redrawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/model.h"

namespace converter {

// True for the two sizes of a picture file, 2000 and 4000 bytes.
bool IsPictureSize(std::size_t bytes);

// The screen after the load: columns 1 to 79 of rows 2 to the last row but one hold the
// picture's cells, decoded and drawn as the programs draw them (colours above 15 blink); column
// 80, row 1 and the last row, where the editor keeps its status and menu lines and which no
// program ever draws from a picture, are blank, as is every empty cell (light grey on black).
class Canvas {
 public:
  // `picture` must have one of the two picture sizes.
  explicit Canvas(std::span<const std::uint8_t> picture);

  int Rows() const { return screen_.Rows(); }
  static constexpr int Columns() { return console::kColumns; }
  const console::Cell& At(int column, int row) const { return screen_.At(column, row); }

 private:
  console::Model screen_;
};

}  // namespace converter
