// The canvas redraw that the editor, the viewer and the converter share.
#include "picture/draw.h"

#include <gtest/gtest.h>

namespace picture {
namespace {

// A screen of the grid's layout with something written everywhere, then the grid's canvas drawn:
// the canvas window is cleared and holds the grid, the first and last rows keep what they had.
// A code whose colour lies above 15: its glyph blinks.
constexpr CellCode kBlinking = 16;

template <typename Grid>
void ExpectCanvasOfGrid() {
  ASSERT_GT(DecodeCell(kBlinking).colour, 15);
  console::Model screen(Grid::kRows);
  screen.SetTextColour(console::kLightGrey);
  for (int i = 0; i < console::kColumns * Grid::kRows - 1; ++i) screen.WriteChar('x');
  Grid grid;
  grid.At(1, kFirstCanvasRow) = EncodeCell(1, 4);  // a red block
  grid.At(79, Grid::kRows - 1) = kBlinking;
  grid.At(80, 3) = EncodeCell(1, 1);  // column 80 is never drawn
  grid.At(5, 1) = EncodeCell(1, 1);   // nor row 1

  const DecodedCell last = DrawCanvas(screen, grid);

  EXPECT_EQ(last.glyph, DecodeCell(grid.At(79, Grid::kRows - 1)).glyph);
  EXPECT_EQ(last.pattern, DecodeCell(grid.At(79, Grid::kRows - 1)).pattern);
  EXPECT_EQ(screen.WindowTop(), kFirstCanvasRow);
  EXPECT_EQ(screen.WindowBottom(), Grid::kRows - 1);
  EXPECT_EQ(screen.At(1, kFirstCanvasRow).ch, PatternTable[1]);
  EXPECT_EQ(screen.At(1, kFirstCanvasRow).attr, 0x04);
  EXPECT_EQ(screen.At(79, Grid::kRows - 1).ch, DecodeCell(grid.At(79, Grid::kRows - 1)).glyph);
  EXPECT_EQ(screen.At(79, Grid::kRows - 1).attr & 0x80, 0x80);
  EXPECT_EQ(screen.At(80, 3).ch, ' ');
  EXPECT_EQ(screen.At(2, kFirstCanvasRow).ch, ' ');
  EXPECT_EQ(screen.At(5, 1).ch, 'x');
  EXPECT_EQ(screen.At(5, Grid::kRows).ch, 'x');
}

TEST(DrawCanvas, ClearsTheCanvasWindowAndDrawsTheGridInIt) {
  ExpectCanvasOfGrid<Picture25>();
  ExpectCanvasOfGrid<Picture50>();
}

}  // namespace
}  // namespace picture
