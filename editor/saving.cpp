// The picture name field on the menu line, and saving the picture under the typed name.
#include <string>

#include "console/console.h"
#include "editor/editor.h"
#include "picture/names.h"
#include "picture/safe_save.h"

namespace editor {
namespace {

constexpr std::size_t kNameLength = 8;

}  // namespace

// Narrows the console to the one-row name field, blanks it and reads the picture name. The field
// stays the active window; the caller restores the whole screen.
void ReadNameField() {
  console::SetWindow(kNameFieldLeft, State.ScreenRows, kNameFieldRight, State.ScreenRows);
  console::ClearToLineEnd();
  State.PictureName = console::ReadLine(kNameLength);
}

// Shows the current name and its extension from column 63 of the menu line.
void ShowPictureName() {
  console::SetWindow(1, 1, console::kColumns, State.ScreenRows);
  console::MoveCursor(kNameFieldLeft, State.ScreenRows);
  console::WriteText(State.PictureName);
  console::WriteText(picture::kExtension);
}

// Writes the whole grid of the chosen layout under the typed name ("DEFAULT" when none).
void SavePicture() {
  ReadNameField();
  if (State.PictureName.empty()) State.PictureName = "DEFAULT";
  const std::string file_name = picture::PictureFileName(State.PictureName);
  const std::span<const picture::CellCode> grid = LayoutBytes();
  picture::WritePictureFile(file_name, grid.data(), grid.size());
  KeepLayoutGrid();
  ShowPictureName();
}

}  // namespace editor
