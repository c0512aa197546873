// Picture file names: the extension and the cut, code page 437 names as the file system sees
// them, and the directory part of a name on disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace picture {

inline constexpr std::string_view kExtension = ".ZKR";
// File names, extension included, are used up to this many characters.
inline constexpr std::size_t kMaxFileName = 79;

// The picture's file name: name + ".ZKR" (always appended), cut at its 79th character.
// Code page 437 text, like every name inside the programs.
std::string PictureFileName(std::string_view picture_name);

// Code page 437 name as the file system sees it (UTF-8).
std::string DiskName(std::string_view cp437_name);

// The directory that holds a disk name: "." for a bare name, "/" for one in the root.
std::string DirectoryPart(const std::string& disk_name);

// The disk name up to and including its last slash; empty for a bare name.
std::string DirectoryPrefix(const std::string& disk_name);

}  // namespace picture
