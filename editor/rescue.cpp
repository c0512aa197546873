// The rescue file: when the editor ends other than by its quit field, the picture in memory is
// written to a new file that the editor can load again, so that the painting is not lost.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/editor.h"

namespace editor {
namespace {

constexpr int kMaxRescueNumber = 999;

// "RETTE001.ZKR" to "RETTE999.ZKR": eight characters and the extension.
std::string RescueFileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "RETTE%03d.ZKR", number);
  return name;
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Creates a new file (never over an existing one) and writes the grid; a file that could not be
// written whole is removed again.
bool WriteNewFile(const std::string& path, const std::uint8_t* bytes, std::size_t count) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes, count);
  const bool closed = ::close(fd) == 0;
  if (written && closed) return true;
  ::unlink(path.c_str());
  return false;
}

// Tries the free rescue names of one directory ("" is the current one); returns the path used.
std::string RescueInto(const std::string& directory, const std::uint8_t* bytes, std::size_t count) {
  for (int number = 1; number <= kMaxRescueNumber; ++number) {
    const std::string path = directory + RescueFileName(number);
    if (WriteNewFile(path, bytes, count)) return path;
    if (errno != EEXIST) return "";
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
  const std::uint8_t* bytes =
      State.HighRes == 1 ? State.Picture50.bytes.data() : State.Picture25.bytes.data();
  const std::size_t count = State.HighRes == 1 ? State.Picture50.kBytes : State.Picture25.kBytes;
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
