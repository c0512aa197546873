// What the file steps of the picture layer share: the code locations of the report, an open file
// that closes itself, transfers that go on after interrupted and partial ones, and the file size
// signal ignored while a picture is written. For the picture layer's own files only.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "picture/io_errors.h"

namespace picture {

// Code locations of the failing steps, as printed in the report (segment 0001):
//   0001:0020  QueryFileSize     open
//   0001:0024  QueryFileSize     size
//   0001:0028  QueryFileSize     close
//   0001:0030  ReadPictureFile   open
//   0001:0034  ReadPictureFile   read
//   0001:0038  ReadPictureFile   close
//   0001:0040  WritePictureFile  create (name checks, new file beside the old one)
//   0001:0044  WritePictureFile  write
//   0001:0048  WritePictureFile  flush to disk
//   0001:004C  WritePictureFile  close
//   0001:0050  WritePictureFile  replace (the new file takes the name; an unnamed one may
//                                take a temporary name for the rename first)
//   0001:0054  WritePictureFile  flush of the directory
inline constexpr std::uint16_t kFileSegment = 0x0001;

inline constexpr std::uint16_t kQueryOpen = 0x0020;
inline constexpr std::uint16_t kQuerySize = 0x0024;
inline constexpr std::uint16_t kQueryClose = 0x0028;
inline constexpr std::uint16_t kReadOpen = 0x0030;
inline constexpr std::uint16_t kReadRecord = 0x0034;
inline constexpr std::uint16_t kReadClose = 0x0038;
inline constexpr std::uint16_t kWriteCreate = 0x0040;
inline constexpr std::uint16_t kWriteRecord = 0x0044;
inline constexpr std::uint16_t kWriteFlush = 0x0048;
inline constexpr std::uint16_t kWriteClose = 0x004C;
inline constexpr std::uint16_t kWriteReplace = 0x0050;
inline constexpr std::uint16_t kWriteDirectory = 0x0054;

// The outcome of a step at its location: none for number 0, else the failure.
inline IoFailure FailureAt(int number, std::uint16_t offset) {
  return number == 0 ? IoFailure{} : IoFailure{number, kFileSegment, offset};
}

// An open file that is closed when it goes out of scope, unless Close has been called.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }
  void Reset(int fd) { fd_ = fd; }

  // Closes the file; gives 0 or the errno of the failure. Linux frees the descriptor even when
  // close is interrupted, so EINTR counts as done.
  int Close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }

 private:
  int fd_ = -1;
};

// open(2), repeated when a signal interrupts it; gives the descriptor or -1 with errno.
int OpenRetrying(const std::string& path, int flags, mode_t mode = 0);

// Reads until `size` bytes are in or the file ends, going on after interrupted and partial reads;
// gives 0 or the errno of a failed read, and the bytes read in `got`.
int ReadUpTo(int fd, std::uint8_t* data, std::size_t size, std::size_t& got);

// Reads exactly `size` bytes, going on after interrupted and partial reads; gives 0, 100 when
// the file ends first, or the error number of a failed read.
int ReadRecord(int fd, std::uint8_t* data, std::size_t size, const std::string& disk_name);

// Writes exactly `size` bytes from the file's start, going on after interrupted and partial writes;
// gives 0, or 101 when the disk takes no more, or the error number of a failed write.
int WriteRecord(int fd, const std::uint8_t* data, std::size_t size, const std::string& disk_name);

// A file size limit must fail the write (EFBIG) instead of killing the program with its
// picture, so SIGXFSZ is ignored while a picture is saved where it would end the program. A
// handler of the program's own stays: it tells the signal of a write of ours from one sent
// from outside, which must not be lost. Saves in several threads at once share one change of
// the signal's disposition: the first makes it, the last puts the old one back.
class IgnoredFileSizeSignal {
 public:
  IgnoredFileSizeSignal() {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (holders_++ > 0) return;
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
    const bool by_default = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (!by_default) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    installed_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  IgnoredFileSizeSignal(const IgnoredFileSizeSignal&) = delete;
  IgnoredFileSizeSignal& operator=(const IgnoredFileSizeSignal&) = delete;
  ~IgnoredFileSizeSignal() {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (--holders_ > 0) return;
    if (installed_) ::sigaction(SIGXFSZ, &previous_, nullptr);
    installed_ = false;
  }

 private:
  static inline std::mutex mutex_;
  static inline int holders_ = 0;
  static inline struct sigaction previous_ {};
  static inline bool installed_ = false;
};

}  // namespace picture
