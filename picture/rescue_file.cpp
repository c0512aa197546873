#include "picture/rescue_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "picture/file_steps.h"

namespace picture {

int WriteNewPictureFile(const std::string& disk_path, const std::uint8_t* grid,
                        std::size_t record_size) {
  const IgnoredFileSizeSignal file_size_signal;
  FileHandle file;
  const int fd = OpenRetrying(disk_path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  file.Reset(fd);
  const bool written = WriteRecord(fd, grid, record_size, disk_path) == 0 && ::fsync(fd) == 0;
  if (file.Close() == 0 && written) return 0;
  ::unlink(disk_path.c_str());
  return EIO;
}

}  // namespace picture
