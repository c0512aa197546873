// The converter's run: each picture read, drawn as the editor's canvas and written in the
// chosen format.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "converter/options.h"

namespace converter {

// The name a picture is known by: its file name without directory and extension.
std::string PictureNameOf(std::string_view path);

// The output file of a picture for an output directory ("" for beside the picture).
std::string OutputPathOf(std::string_view input, std::string_view directory, Format format);

// "CCYYMMDD" of a time, in UTC.
std::string SauceDate(std::time_t time);

// The converter's output for one picture file's bytes (2000 or 4000 of them); `font_directory`
// is searched for the glyphs of png and html. Throws FontError when no font serves.
std::string Convert(const std::vector<std::uint8_t>& picture, const Options& options,
                    std::string_view name, std::time_t modified);

// The whole program, on the arguments after its name; gives the exit code.
int Main(const std::vector<std::string>& arguments);

}  // namespace converter
