#include "picture/file_steps.h"

#include <fcntl.h>

namespace picture {

std::string DirectoryPart(const std::string& disk_name) {
  const std::size_t slash = disk_name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return disk_name.substr(0, slash);
}

std::string DirectoryPrefix(const std::string& disk_name) {
  const std::size_t slash = disk_name.rfind('/');
  return slash == std::string::npos ? std::string() : disk_name.substr(0, slash + 1);
}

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
  if (const int failure = ReadUpTo(fd, data, size, got))
    return ErrorNumberOfDisk(failure, disk_name);
  return got < size ? kShortRead : 0;
}

int WriteRecord(int fd, const std::uint8_t* data, std::size_t size, const std::string& disk_name) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return ErrorNumberOfDisk(errno, disk_name);
    if (put == 0) return kShortWrite;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace picture
