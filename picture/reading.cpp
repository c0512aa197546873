#include "picture/reading.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "picture/file_steps.h"
#include "picture/names.h"

namespace picture {

namespace {

// Opens an existing file for reading and takes its status; gives 0 or the errno of the failure.
// Non-blocking, so that a pipe without a writer cannot stall the program.
int OpenWithStatus(const std::string& disk_name, FileHandle& file, struct stat& info) {
  const int fd = OpenRetrying(disk_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  file.Reset(fd);
  if (::fstat(fd, &info) != 0) return errno;
  return 0;
}

// OpenWithStatus for the programs: a directory is no file, EISDIR, as the PC refused to open one.
int OpenForReading(const std::string& disk_name, FileHandle& file) {
  struct stat info {};
  if (const int failure = OpenWithStatus(disk_name, file, info)) return failure;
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
  if (const int number = ErrorNumberOf(OpenForReading(disk_path, file), disk_path)) {
    return FailureAt(number, kQueryOpen);
  }
  struct stat info {};
  if (const int number = ErrorNumberOf(::fstat(file.fd(), &info) == 0 ? 0 : errno, disk_path)) {
    return FailureAt(number, kQuerySize);
  }
  if (const int number = ErrorNumberOf(file.Close(), disk_path)) {
    return FailureAt(number, kQueryClose);
  }
  size = SizeAsDword(info.st_size);
  return {};
}

namespace {

// The record of a file opened for reading, then the file closed.
IoFailure ReadOpenedRecord(const std::string& disk_path, FileHandle& file, std::uint8_t* grid,
                           std::size_t record_size) {
  // Read beside the grid, so that a failed read leaves the picture in memory whole.
  std::vector<std::uint8_t> record(record_size);
  if (const int number = ReadRecord(file.fd(), record.data(), record_size, disk_path)) {
    return FailureAt(number, kReadRecord);
  }
  if (const int number = ErrorNumberOf(file.Close(), disk_path)) {
    return FailureAt(number, kReadClose);
  }
  std::copy(record.begin(), record.end(), grid);
  return {};
}

}  // namespace

IoFailure ReadDiskRecord(const std::string& disk_path, std::uint8_t* grid,
                         std::size_t record_size) {
  FileHandle file;
  if (const int number = ErrorNumberOf(OpenForReading(disk_path, file), disk_path)) {
    return FailureAt(number, kReadOpen);
  }
  return ReadOpenedRecord(disk_path, file, grid, record_size);
}

bool ReadDiskFileIfExists(const std::string& disk_path, std::uint8_t* grid, std::size_t record_size,
                          void (*opened)()) {
  FileHandle file;
  if (disk_path.empty() || OpenForReading(disk_path, file) != 0) {
    RecordIoResult(0, 0, 0);
    return false;
  }
  opened();
  HaltOn(ReadOpenedRecord(disk_path, file, grid, record_size));
  return true;
}

int ReadPlainFile(const std::string& disk_path, std::size_t limit, struct stat& status,
                  std::vector<std::uint8_t>& bytes,
                  const std::function<void(const struct stat&)>& opened) {
  FileHandle file;
  if (const int failure = OpenWithStatus(disk_path, file, status)) return failure;
  if (opened) opened(status);
  bytes.clear();
  if (!S_ISREG(status.st_mode)) return 0;
  // Room for the size the file has now and a byte more (to see one that grew), grown as needed:
  // zeroing room for the limit would cost a small file far more than its reading.
  const auto expected = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
  bytes.resize(std::min(expected, limit - 1) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (done >= limit) break;
      bytes.resize(std::min(done * 2, limit));
    }
    // A plain file gives less than asked only at its end: no further read to see it end.
    const ssize_t got = ::read(file.fd(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    const bool ended = done + static_cast<std::size_t>(got) < bytes.size();
    done += static_cast<std::size_t>(got);
    if (ended) break;
  }
  bytes.resize(done);
  return 0;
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
