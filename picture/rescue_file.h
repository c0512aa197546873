// A picture written as a new file on the way out, for the rescue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace picture {

// Creates `disk_path` (a name as the file system sees it) as a new file, never over an existing
// one, holding `record_size` bytes of `grid`, flushed to disk. Never ends the program: gives 0,
// the errno of a failed create (EEXIST when the name is taken), or EIO when the bytes could not
// all be written, in which case the file is removed again.
int WriteNewPictureFile(const std::string& disk_path, const std::uint8_t* grid,
                        std::size_t record_size);

}  // namespace picture
