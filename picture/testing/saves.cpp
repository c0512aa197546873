#include "picture/testing/saves.h"

#include "picture/io_errors.h"
#include "picture/names.h"

namespace picture {

void WritePictureFileWith(NewFile new_file, std::string_view file_name, const std::uint8_t* grid,
                          std::size_t record_size) {
  HaltOn(SaveDiskFile(DiskName(file_name), grid, record_size, new_file));
}

}  // namespace picture
