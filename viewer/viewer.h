// Zellzeig, the viewer: shows one picture file on the 80 x 25 text screen until a key is pressed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "picture/cell.h"

namespace viewer {

// The longest picture name kept, in characters.
inline constexpr std::size_t kMaxNameLength = 255;

// The option that names a picture by its file's whole path, extension included, as a file
// manager passes it: `Zellzeig --file PATH`.
inline constexpr std::string_view kFileOption = "--file";

// Remembers the program's first parameter (argv[1], UTF-8 as the shell passes it); further
// parameters are ignored. When it is --file, the second parameter is the picture file's path
// instead. Gives false when --file has no path (or an empty one): the program then refuses its
// command line (a run all the same reports the empty path as missing). Without a call, the viewer
// runs as if started without parameters.
bool SetCommandLine(int argc, const char* const* argv);

// The main sequence: name from the command line or the prompt, the picture, the wait for a key
// (left unread), the cleared screen and, when started without a parameter, the farewell.
void Run();

// Loads name + ".ZKR" (code page 437 name) into the grid and draws its canvas cells on rows 2 to
// 24, columns 1 to 79; for a missing file it writes a message and waits for a key instead.
void ShowPicture(std::string name);

// ShowPicture for a file named by its path as the file system sees it (UTF-8), used whole; the
// missing-file message names the path as given.
void ShowPictureFile(const std::string& disk_path);

// The grid of the last display (empty after a missing-file message).
const picture::Picture25& DisplayGrid();

}  // namespace viewer
