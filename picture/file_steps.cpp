#include "picture/file_steps.h"

#include <fcntl.h>

namespace picture {

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int ReadUpTo(int fd, std::uint8_t* data, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t read = ::read(fd, data + got, size - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return errno;
    if (read == 0) return 0;
    got += static_cast<std::size_t>(read);
  }
  return 0;
}

int ReadRecord(int fd, std::uint8_t* data, std::size_t size, const std::string& disk_name) {
  std::size_t got = 0;
  if (const int failure = ReadUpTo(fd, data, size, got)) return ErrorNumberOf(failure, disk_name);
  return got < size ? kShortRead : 0;
}

int WriteRecord(int fd, const std::uint8_t* data, std::size_t size, const std::string& disk_name) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return ErrorNumberOf(errno, disk_name);
    if (put == 0) return kShortWrite;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace picture
