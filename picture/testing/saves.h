// Saves whose new file is made as a test asks: under a temporary name from the start shows on
// any file system what a save does on one without unnamed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "picture/safe_save.h"

namespace picture {

// WritePictureFile with its new file made as `new_file` says.
void WritePictureFileWith(NewFile new_file, std::string_view file_name, const std::uint8_t* grid,
                          std::size_t record_size);

}  // namespace picture
