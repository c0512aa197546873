// The picture display: one picture file into the 80 x 25 grid and onto the screen.
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "picture/cell.h"
#include "picture/draw.h"
#include "picture/names.h"
#include "picture/reading.h"
#include "viewer/viewer.h"

namespace viewer {
namespace {

// The text colour at the start and end of a display: light grey.
constexpr int kDisplayColour = console::kLightGrey;

// The grid of the last display, kept for the whole run.
picture::Picture25 display_grid{};

// Says that the file (its name in code page 437, extension included) is missing and waits for a
// key without taking it, so that the caller's wait sees the same key.
void ReportMissingFile(const std::string& shown_name) {
  console::WriteText(console::FromUtf8("Datei "));
  console::WriteText(shown_name);
  console::WriteText(console::FromUtf8(" nicht auffindbar. Vorgang abgebrochen."));
  console::WriteLineEnd();
  console::WriteText(console::FromUtf8("Drücken Sie eine beliebige Taste, um fortzufahren."));
  console::WriteLineEnd();
  while (!console::KeyAvailable()) {
  }
}

// The display of one file, by its path as the file system sees it; `shown_name` is what the
// missing-file message calls it.
void ShowDiskFile(const std::string& disk_path, const std::string& shown_name) {
  display_grid.Clear();
  console::SetTextColour(kDisplayColour);
  // The file is opened once: the screen is cleared between the test that it exists and its
  // read, which a failure then reports on an empty screen.
  if (!picture::ReadDiskFileIfExists(disk_path, display_grid.bytes.data(),
                                     display_grid.bytes.size(), console::ClearWindow)) {
    ReportMissingFile(shown_name);
    return;
  }
  picture::DrawCanvas(display_grid);
  console::SetWindow(1, 1, console::kColumns, picture::Picture25::kRows);
  console::SetTextColour(kDisplayColour);
}

}  // namespace

void ShowPicture(std::string name) {
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  ShowDiskFile(picture::DiskName(picture::PictureFileName(name)),
               name + std::string(picture::kExtension));
}

void ShowPictureFile(const std::string& disk_path) {
  // A character that code page 437 cannot hold shows as "?"; the file is opened by its bytes.
  ShowDiskFile(disk_path, console::Utf8ToCp437(disk_path, '?'));
}

const picture::Picture25& DisplayGrid() {
  return display_grid;
}

}  // namespace viewer
