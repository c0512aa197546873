// The rescue file: when the editor ends other than by its quit field, the picture in memory is
// written to a new file that the editor can load again, so that the painting is not lost.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/editor.h"
#include "picture/rescue_file.h"

namespace editor {
namespace {

constexpr int kMaxRescueNumber = 999;

// "RETTE001.ZKR" to "RETTE999.ZKR": eight characters and the extension.
std::string RescueFileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "RETTE%03d.ZKR", number);
  return name;
}

// Tries the free rescue names of one directory ("" is the current one); returns the path used.
std::string RescueInto(const std::string& directory, const std::uint8_t* bytes, std::size_t count) {
  for (int number = 1; number <= kMaxRescueNumber; ++number) {
    std::string path = directory + RescueFileName(number);
    const int result = picture::WriteNewPictureFile(path, bytes, count);
    if (result == 0) return path;
    if (result != EEXIST) return "";
  }
  return "";
}

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  std::string directory = home;
  if (directory.back() != '/') directory += '/';
  return directory;
}

// True when every cell is empty: then nothing would be lost.
bool AllEmpty(const std::uint8_t* bytes, std::size_t count) {
  return std::all_of(bytes, bytes + count, [](std::uint8_t code) { return code == 0; });
}

std::string RescueLayoutGrid() {
  const std::span<const picture::CellCode> grid = LayoutBytes();
  const std::uint8_t* bytes = grid.data();
  const std::size_t count = grid.size();
  if (AllEmpty(bytes, count)) return "";
  std::string path = RescueInto("", bytes, count);
  if (path.empty()) {
    const std::string home = HomeDirectory();
    if (!home.empty()) path = RescueInto(home, bytes, count);
  }
  if (path.empty()) return "Zellkram: Das Bild konnte nicht gerettet werden.";
  return "Zellkram: Bild gerettet in " + path;
}

}  // namespace

// Nothing is written before the layout is chosen, nor for a picture without a single cell.
std::string Rescue() {
  if (State.ScreenRows == 0) return "";
  try {
    return RescueLayoutGrid();
  } catch (...) {
    return "";
  }
}

}  // namespace editor
