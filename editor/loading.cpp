// Loading a picture file, bringing a 25-row picture into the 50-row grid, and redrawing the
// canvas from the grid.
#include <cstdint>
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "picture/draw.h"
#include "picture/names.h"
#include "picture/reading.h"

namespace editor {
namespace {

constexpr std::uint32_t kBytes25 = picture::Picture25::kBytes;
constexpr std::uint32_t kBytes50 = picture::Picture50::kBytes;
constexpr std::string_view kCancelName = "QQ";

// Asks for names until one names an existing picture file or is the cancel name.
void AskForExistingName() {
  for (;;) {
    ReadNameField();
    if (picture::FileExists(picture::PictureFileName(State.PictureName))) return;
    if (State.PictureName == kCancelName) return;
  }
}

template <typename Grid>
void ReadGrid(const std::string& file_name, Grid& grid) {
  picture::ReadPictureFile(file_name, grid.bytes.data(), Grid::kBytes);
}

// Reads what the file's size and the layout allow: 4000 bytes only in the 50-row layout, 2000
// bytes in either; any other size reads nothing. A picture read is on disk as the grid now holds
// it (or, imported into the 50-row grid, as loading it again gives it).
void ReadPictureOfItsSize(const std::string& file_name) {
  const std::uint32_t size = picture::QueryFileSize(file_name);
  if (size == kBytes50 && State.ScreenRows == 50) {
    ReadGrid(file_name, State.Picture50);
    KeepLayoutGrid();
  }
  if (size == kBytes25) {
    ReadGrid(file_name, State.Picture25);
    ImportPicture25();
    KeepLayoutGrid();
  }
}

void WriteInNameField(std::string_view text) {
  console::ClearWindow();
  console::WriteText(text);
}

// One whole key, upper case for a to z; a key without a character gives 0, its scan code taken
// with it so that it cannot turn up later as a typed character.
std::uint8_t ReadAnswerKey() {
  const std::uint8_t key = console::ReadKey();
  if (key == 0) {
    console::ReadKey();
    return 0;
  }
  return UpperKey(key);
}

}  // namespace

void LoadPicture() {
  AskForExistingName();
  if (State.PictureName != kCancelName) {
    ReadPictureOfItsSize(picture::PictureFileName(State.PictureName));
    ShowPictureName();
    console::ClearToLineEnd();
    RedrawCanvas();
  }
  console::SetWindow(1, 1, console::kColumns, State.ScreenRows);
  State.PenGlyph = picture::PatternTable[1];
  State.PenPattern = 1;
  console::SetTextColour(console::kLightGrey);
}

// Copies a 2000-byte picture into the 50-row grid at its own height and, in the 50-row layout,
// at double height when the user answers "J".
void ImportPicture25() {
  for (int column = 1; column <= picture::kLastCanvasColumn; ++column) {
    for (int row = 2; row <= picture::Picture50::kRows; ++row) State.Picture50.At(column, row) = 0;
    for (int row = 2; row <= picture::Picture25::kRows; ++row) {
      State.Picture50.At(column, row) = State.Picture25.At(column, row);
    }
  }
  if (State.ScreenRows != 50) return;
  WriteInNameField("Convert(jn)?");
  if (ReadAnswerKey() != 'J') return;
  WriteInNameField("Converting");
  DoubleRows();
}

// Each row 2 to 25 of the 25-row grid fills two rows of the 50-row grid, column 80 included.
//
// GCC 12.2 at -O1 miscompiles the call in ImportPicture25: its induction-variable pass writes this
// loop's stores as accesses with a null base and the grid's address in the offset, its late
// pure/const discovery takes them for null dereferences (which end the block), finds no store left
// and marks the function pure, and the callers compiled after it drop the call as one without
// effect. The code is well defined (UndefinedBehaviorSanitizer is silent; -O0, -O2, -O3 and clang
// keep the call). noipa keeps callers from using what the compiler concludes about this body.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::noipa]]
#endif
void DoubleRows() {
  for (int column = 1; column <= picture::Picture50::kColumns; ++column) {
    for (int row = 2; row <= picture::Picture25::kRows; ++row) {
      const picture::CellCode code = State.Picture25.At(column, row);
      State.Picture50.At(column, 2 * row - 2) = code;
      State.Picture50.At(column, 2 * row - 1) = code;
    }
  }
}

// Blanks the canvas window and draws every non-empty canvas cell of the layout's grid with its
// own glyph and colour; the pen takes the glyph and pattern of the last cell drawn.
void RedrawCanvas() {
  const picture::DecodedCell last = State.HighRes == 1 ? picture::DrawCanvas(State.Picture50)
                                                       : picture::DrawCanvas(State.Picture25);
  State.PenGlyph = last.glyph;
  State.PenPattern = last.pattern;
}

}  // namespace editor
