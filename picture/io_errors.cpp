// Error numbers, the report and the halting rule.
//
// Error numbers from errno (ErrorNumberOf):
//   ENOENT                                    2 file not found, or 3 when the directory part
//                                               of the name does not exist (also when it was
//                                               removed while in use as the current directory)
//   ENOTDIR, ENAMETOOLONG, ELOOP              3 path not found
//   EMFILE, ENFILE                            4 too many open files
//   EACCES, EPERM, EROFS, EISDIR, ETXTBSY     5 access denied
//   ENOSPC, EDQUOT, EFBIG                   101 disk write error
//   EIO                                      30 device fault
//   anything else                           162 hardware failure
// A read that ends before the record is complete gives 100, a write that stores less 101.
#include "picture/io_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "console/halts.h"
#include "picture/names.h"

namespace picture {

namespace {

// The outcome recorded for HaltOnIoError: each thread's own, so that a thread's check never
// sees another thread's step.
thread_local IoFailure pending;

// Ends the program with the report of a failed step.
[[noreturn]] void Halt(const IoFailure& failure) {
  const int number = failure.number & 0xFF;
  throw console::IoHalt{number, RuntimeErrorReport(number, failure.segment, failure.offset)};
}

// True for a directory that is still there. A removed directory that a process still stands in
// (its current directory, say) can be looked at, but has no links left.
bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_nlink > 0;
}

}  // namespace

int ErrorNumberOf(int errno_value, const std::string& disk_name) {
  switch (errno_value) {
    case 0:
      return 0;
    case ENOENT:
      return DirectoryExists(DirectoryPart(disk_name)) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kShortWrite;
    case EIO:
      return kDeviceFault;
    default:
      return kOtherFailure;
  }
}

void HaltOnIoError() {
  if (pending.number != 0) Halt(std::exchange(pending, IoFailure{}));
}

void RecordIoResult(int number, std::uint16_t segment, std::uint16_t offset) {
  pending = number == 0 ? IoFailure{} : IoFailure{number, segment, offset};
}

void HaltOn(const IoFailure& outcome) {
  if (outcome.number != 0) Halt(outcome);
}

std::string RuntimeErrorReport(int number, std::uint16_t segment, std::uint16_t offset) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", number & 0xFF,
                static_cast<unsigned>(segment), static_cast<unsigned>(offset));
  return text;
}

}  // namespace picture
