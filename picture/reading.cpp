// Reading picture files: whether one exists, its length, its record.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "picture/file_steps.h"
#include "picture/files.h"

namespace picture {

namespace {

// Opens an existing file for reading; gives 0 or the errno of the failure. Non-blocking, so that
// a pipe without a writer cannot stall the program. A directory is no file: EISDIR, as the PC
// refused to open one.
int OpenForReading(const std::string& disk_name, FileHandle& file) {
  const int fd = OpenRetrying(disk_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  file.Reset(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return 0;
}

// The file length as the PC's 32-bit number. A length that does not fit is given as the
// largest number rather than cut, which could make a huge file look like a picture.
std::uint32_t SizeAsDword(off_t length) {
  if (length < 0) return 0;
  const auto bytes = static_cast<unsigned long long>(length);
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

}  // namespace

bool FileExists(std::string_view file_name) {
  return DiskFileExists(DiskName(file_name));
}

bool DiskFileExists(const std::string& disk_path) {
  bool exists = false;
  if (!disk_path.empty()) {
    FileHandle file;
    exists = OpenForReading(disk_path, file) == 0 && file.Close() == 0;
  }
  RecordIoResult(0, 0, 0);
  return exists;
}

IoFailure QueryDiskFileSize(const std::string& disk_path, std::uint32_t& size) {
  FileHandle file;
  if (const int number = ErrorNumberOfDisk(OpenForReading(disk_path, file), disk_path)) {
    return FailureAt(number, kQueryOpen);
  }
  struct stat info {};
  if (const int number = ErrorNumberOfDisk(::fstat(file.fd(), &info) == 0 ? 0 : errno, disk_path)) {
    return FailureAt(number, kQuerySize);
  }
  if (const int number = ErrorNumberOfDisk(file.Close(), disk_path)) {
    return FailureAt(number, kQueryClose);
  }
  size = SizeAsDword(info.st_size);
  return {};
}

IoFailure ReadDiskRecord(const std::string& disk_path, std::uint8_t* grid,
                         std::size_t record_size) {
  FileHandle file;
  if (const int number = ErrorNumberOfDisk(OpenForReading(disk_path, file), disk_path)) {
    return FailureAt(number, kReadOpen);
  }
  // Read beside the grid, so that a failed read leaves the picture in memory whole.
  std::vector<std::uint8_t> record(record_size);
  if (const int number = ReadRecord(file.fd(), record.data(), record_size, disk_path)) {
    return FailureAt(number, kReadRecord);
  }
  if (const int number = ErrorNumberOfDisk(file.Close(), disk_path)) {
    return FailureAt(number, kReadClose);
  }
  std::copy(record.begin(), record.end(), grid);
  return {};
}

std::uint32_t QueryFileSize(std::string_view file_name) {
  std::uint32_t size = 0;
  HaltOn(QueryDiskFileSize(DiskName(file_name), size));
  return size;
}

void ReadPictureFile(std::string_view file_name, std::uint8_t* grid, std::size_t record_size) {
  ReadDiskFile(DiskName(file_name), grid, record_size);
}

void ReadDiskFile(const std::string& disk_path, std::uint8_t* grid, std::size_t record_size) {
  HaltOn(ReadDiskRecord(disk_path, grid, record_size));
}

}  // namespace picture
