// The rescue file: when the editor ends other than by its quit field, the picture in memory is
// written to a new file that the editor can load again, so that the painting is not lost.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/message_language.h"
#include "console/printable_text.h"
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

// A directory named by an environment variable, with a slash at its end; empty when unset.
std::string DirectoryOf(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return "";
  std::string directory = value;
  if (directory.back() != '/') directory += '/';
  return directory;
}

// Where a rescue may go, in the order tried: the current directory, the home directory, then
// the places for temporary files, which usually lie on another file system (a full disk that
// holds the first two rarely holds them all).
std::vector<std::string> RescueDirectories() {
  std::vector<std::string> directories = {"", DirectoryOf("HOME"), DirectoryOf("TMPDIR"), "/tmp/",
                                          "/dev/shm/"};
  std::vector<std::string> tried;
  for (std::string& directory : directories) {
    if (&directory != directories.data() && directory.empty()) continue;
    if (std::find(tried.begin(), tried.end(), directory) == tried.end()) {
      tried.push_back(std::move(directory));
    }
  }
  return tried;
}

// True when every cell is empty: then nothing would be lost.
bool AllEmpty(std::span<const picture::CellCode> grid) {
  return std::all_of(grid.begin(), grid.end(), [](picture::CellCode code) { return code == 0; });
}

// True when the grid holds what it held at the last save or load: that picture is on disk.
bool AsKept(std::span<const picture::CellCode> grid) {
  return std::equal(grid.begin(), grid.end(), State.Kept.begin());
}

std::string RescueLayoutGrid() {
  const std::span<const picture::CellCode> grid = LayoutBytes();
  if (AllEmpty(grid) || AsKept(grid)) return "";
  for (const std::string& directory : RescueDirectories()) {
    const std::string path = RescueInto(directory, grid.data(), grid.size());
    if (!path.empty()) {
      return "Zellkram: " +
             std::string(console::InLanguage("picture rescued to ", "Bild gerettet in ")) +
             console::PrintableLine(path);
    }
  }
  return "Zellkram: " + std::string(console::InLanguage("the picture could not be rescued.",
                                                        "Das Bild konnte nicht gerettet werden."));
}

}  // namespace

void KeepLayoutGrid() {
  const std::span<const picture::CellCode> grid = LayoutBytes();
  std::copy(grid.begin(), grid.end(), State.Kept.begin());
}

// Nothing is written before the layout is chosen, nor for a picture without a single cell, nor
// for one saved or loaded and not changed since.
std::string Rescue() {
  if (State.ScreenRows == 0) return "";
  try {
    return RescueLayoutGrid();
  } catch (...) {
    return "";
  }
}

}  // namespace editor
