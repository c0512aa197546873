// The converter's canvas is the editor's canvas: the same picture loaded in the editor shows
// the same cells, and the cells that the editor keeps for its own lines stay blank.
#include "converter/canvas/canvas.h"

#include <gtest/gtest.h>

#include "tests/converter/converter_fixture.h"
#include "tests/editor/editor_session.h"
#include "tests/support/decoding_table.h"

namespace {

using converter::Canvas;
using converter_test::AllCodesPicture;
using converter_test::Bytes;
using converter_test::InCanvas;
using converter_test::WriteFile;

// A cell as the published decoding table says it shows: blank for 0, else the glyph in the
// colour's low four bits, blinking above 15, on black.
console::Cell Expected(int code) {
  if (code == 0) return console::Cell{' ', 0x07};
  const zktest::CodeRange* range = zktest::RangeOf(code);
  const int colour = zktest::ColourOf(*range, code);
  const auto attr = static_cast<std::uint8_t>((colour & 0x0F) | (colour > 15 ? 0x80 : 0));
  return console::Cell{range->glyph, attr};
}

class CanvasLayout : public ::testing::TestWithParam<int> {};

TEST_P(CanvasLayout, CanvasCellsDecodedAndEverythingElseBlank) {
  const int rows = GetParam();
  const Bytes bytes = AllCodesPicture(rows);
  const Canvas canvas(bytes);
  ASSERT_EQ(canvas.Rows(), rows);
  for (int c = 1; c <= 80; ++c) {
    for (int r = 1; r <= rows; ++r) {
      const auto offset = static_cast<std::size_t>((c - 1) * rows + r - 1);
      const int code = InCanvas(c, r, rows) ? bytes[offset] : 0;
      ASSERT_EQ(canvas.At(c, r), Expected(code)) << "cell " << c << "," << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CanvasLayout, ::testing::Values(25, 50),
                         converter_test::RowsName());

TEST(CanvasSize, OnlyThePictureSizesMakeACanvas) {
  for (const std::size_t size : {0u, 1999u, 2001u, 3999u, 4001u, 67536u}) {
    EXPECT_FALSE(converter::IsPictureSize(size)) << size;
    EXPECT_THROW(Canvas(Bytes(size)), std::invalid_argument) << size;
  }
  EXPECT_TRUE(converter::IsPictureSize(2000));
  EXPECT_TRUE(converter::IsPictureSize(4000));
}

// The editor, in the layout of the picture's size, loads it; its screen then shows the
// converter's canvas in every cell but those of the status line and the menu line.
class EditorShowsCanvas : public editor_test::EditorFileSession,
                          public ::testing::WithParamInterface<int> {};

TEST_P(EditorShowsCanvas, AfterLoadingThePicture) {
  const int rows = GetParam();
  const Bytes bytes = AllCodesPicture(rows);
  WriteFile("ALLE.ZKR", bytes);
  Choose(rows);
  device_.Click(editor_test::kLoadColumn, rows);
  device_.Keys("ALLE\r");
  device_.MoveTo(30, 1);
  ASSERT_EQ(Run(), editor_test::End::kWaiting);
  const Canvas canvas(bytes);
  for (int c = 1; c <= 80; ++c) {
    for (int r = 2; r < rows; ++r) {
      ASSERT_EQ(console::Screen().At(c, r), canvas.At(c, r)) << "cell " << c << "," << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EditorShowsCanvas, ::testing::Values(25, 50),
                         converter_test::RowsName());

}  // namespace
