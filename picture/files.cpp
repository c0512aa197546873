// Picture files on disk. Each operation opens, transfers and closes its file within itself;
// every step leaves its outcome pending (0 or an error number) for HaltOnIoError, which ends
// the program after a failed step.
//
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
//   0001:0050  WritePictureFile  replace (the new file takes the name)
//   0001:0054  WritePictureFile  flush of the directory
//
// Error numbers from errno (ErrorNumberOf):
//   ENOENT                                    2 file not found, or 3 when the directory part
//                                               of the name does not exist
//   ENOTDIR, ENAMETOOLONG, ELOOP              3 path not found
//   EMFILE, ENFILE                            4 too many open files
//   EACCES, EPERM, EROFS, EISDIR, ETXTBSY     5 access denied
//   ENOSPC, EDQUOT, EFBIG                   101 disk write error
//   EIO                                      30 device fault
//   anything else                           162 hardware failure
// A read that ends before the record is complete gives 100, a write that stores less 101.
//
// Saving never destroys the file it replaces: the new picture goes to a temporary file in the
// same directory, which is flushed and then renamed over the name. A symbolic link is followed
// and the file it points to is replaced. An existing file keeps its permission bits (and its
// owner, where the system allows). When the directory may not be written but the file may, the
// file is overwritten in place, as the PC did; its old first bytes are kept in memory and put
// back when the write fails.
#include "picture/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/program.h"

namespace picture {

namespace {

constexpr std::uint16_t kFileSegment = 0x0001;

constexpr std::uint16_t kQueryOpen = 0x0020;
constexpr std::uint16_t kQuerySize = 0x0024;
constexpr std::uint16_t kQueryClose = 0x0028;
constexpr std::uint16_t kReadOpen = 0x0030;
constexpr std::uint16_t kReadRecord = 0x0034;
constexpr std::uint16_t kReadClose = 0x0038;
constexpr std::uint16_t kWriteCreate = 0x0040;
constexpr std::uint16_t kWriteRecord = 0x0044;
constexpr std::uint16_t kWriteFlush = 0x0048;
constexpr std::uint16_t kWriteClose = 0x004C;
constexpr std::uint16_t kWriteReplace = 0x0050;
constexpr std::uint16_t kWriteDirectory = 0x0054;

constexpr int kShortRead = 100;
constexpr int kShortWrite = 101;
constexpr int kDeviceFault = 30;
constexpr int kOtherFailure = 162;
constexpr int kMaxLinkHops = 40;

struct PendingFailure {
  int number = 0;
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

PendingFailure pending;

// Leaves a step's outcome pending: 0 for success, else the error number at its location.
void Record(int number, std::uint16_t offset) {
  RecordIoResult(number, kFileSegment, offset);
}

// The directory that holds a disk name: "." for a bare name, "/" for one in the root.
std::string DirectoryPart(const std::string& disk_name) {
  const std::size_t slash = disk_name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return disk_name.substr(0, slash);
}

// The disk name up to and including its last slash; empty for a bare name.
std::string DirectoryPrefix(const std::string& disk_name) {
  const std::size_t slash = disk_name.rfind('/');
  return slash == std::string::npos ? std::string() : disk_name.substr(0, slash + 1);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ErrorNumberOf for a name as the file system sees it.
int ErrorNumberOfDisk(int errno_value, const std::string& disk_name) {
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
int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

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

// Reads exactly `size` bytes, going on after interrupted and partial reads; gives 0, 100 when
// the file ends first, or the error number of a failed read.
int ReadRecord(int fd, std::uint8_t* data, std::size_t size, const std::string& disk_name) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorNumberOfDisk(errno, disk_name);
    if (got == 0) return kShortRead;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

// Writes exactly `size` bytes from the file's start, going on after interrupted and partial writes;
// gives 0, or 101 when the disk takes no more, or the error number of a failed write.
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

// The file length as the PC's 32-bit number. A length that does not fit is given as the
// largest number rather than cut, which could make a huge file look like a picture.
std::uint32_t SizeAsDword(off_t length) {
  if (length < 0) return 0;
  const auto bytes = static_cast<unsigned long long>(length);
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

// A file size limit must fail the write (EFBIG) instead of killing the program with its
// picture, so SIGXFSZ is ignored while a picture is saved.
class IgnoredFileSizeSignal {
 public:
  IgnoredFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    installed_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  IgnoredFileSizeSignal(const IgnoredFileSizeSignal&) = delete;
  IgnoredFileSizeSignal& operator=(const IgnoredFileSizeSignal&) = delete;
  ~IgnoredFileSizeSignal() {
    if (installed_) ::sigaction(SIGXFSZ, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

// Where a save goes: the file that the name (after its links) stands for.
struct SaveTarget {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// The name a symbolic link points to, relative to the link's own directory.
int FollowLink(std::string& path) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
  if (length < 0) return errno;
  std::string link(buffer.data(), static_cast<std::size_t>(length));
  path = (!link.empty() && link.front() == '/') ? link : DirectoryPrefix(path) + link;
  return 0;
}

// Follows the name's links to the file a save replaces, and checks that an existing file may
// be replaced: it must be a plain file that the user may write (a rename would succeed where
// the PC refused the create). Gives 0 or an errno value.
int ResolveTarget(const std::string& disk_name, SaveTarget& target) {
  target.path = disk_name;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(target.path.c_str(), &info) != 0) {
      return errno == ENOENT ? 0 : errno;
    }
    if (S_ISLNK(info.st_mode)) {
      if (hops >= kMaxLinkHops) return ELOOP;
      if (const int failure = FollowLink(target.path)) return failure;
      continue;
    }
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return EACCES;
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    target.exists = true;
    target.mode = info.st_mode & 0777;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    return 0;
  }
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The new file of a save, beside the file it replaces; removed again unless it took the name.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (file_.fd() >= 0) file_.Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // Creates the file with a unique name and the permission bits of the file it replaces (or
  // those of a new file); gives 0 or an errno value.
  int Create(const SaveTarget& target) {
    std::string name = DirectoryPrefix(target.path) + ".zk-save-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    file_.Reset(fd);
    path_ = name;
    if (target.exists && ::fchown(fd, target.owner, target.group) != 0) {
      // Another owner is kept only where the system allows it.
    }
    const mode_t mode = target.exists ? target.mode : (0666 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0) return errno;
    return 0;
  }

  int fd() const { return file_.fd(); }
  int Close() { return file_.Close(); }

  // Renames the file over the target; afterwards it is no longer removed.
  int Replace(const std::string& target_path) {
    if (::rename(path_.c_str(), target_path.c_str()) != 0) return errno;
    path_.clear();
    return 0;
  }

 private:
  FileHandle file_;
  std::string path_;
};

// Flushes the directory entry of a replaced file. A directory that cannot be opened, or a file
// system that does not flush directories, leaves the save as done; gives 0 or an errno value.
int SyncDirectory(const std::string& target_path) {
  const int fd = OpenRetrying(DirectoryPart(target_path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result == EINVAL ? 0 : result;
}

// Saving by replacement: create, write, flush, close, rename, flush the directory.
void ReplaceFile(const SaveTarget& target, TemporaryFile& temporary, const std::uint8_t* grid,
                 std::size_t record_size) {
  Record(WriteRecord(temporary.fd(), grid, record_size, target.path), kWriteRecord);
  HaltOnIoError();
  Record(ErrorNumberOfDisk(::fsync(temporary.fd()) == 0 ? 0 : errno, target.path), kWriteFlush);
  HaltOnIoError();
  Record(ErrorNumberOfDisk(temporary.Close(), target.path), kWriteClose);
  HaltOnIoError();
  Record(ErrorNumberOfDisk(temporary.Replace(target.path), target.path), kWriteReplace);
  HaltOnIoError();
  Record(ErrorNumberOfDisk(SyncDirectory(target.path), target.path), kWriteDirectory);
  HaltOnIoError();
}

// Overwrites an existing file with the record and cuts it to that length. When that fails, the
// old first bytes and the old length are put back as far as the system lets.
int OverwriteKeepingBackup(int fd, const std::uint8_t* grid, std::size_t record_size,
                           const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return ErrorNumberOfDisk(errno, path);
  std::vector<std::uint8_t> backup(
      std::min(record_size, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0))));
  if (ReadRecord(fd, backup.data(), backup.size(), path) != 0) backup.clear();
  int number = WriteRecord(fd, grid, record_size, path);
  if (number == 0 && ::ftruncate(fd, static_cast<off_t>(record_size)) != 0) {
    number = ErrorNumberOfDisk(errno, path);
  }
  if (number != 0) {
    WriteRecord(fd, backup.data(), backup.size(), path);
    if (::ftruncate(fd, info.st_size) != 0) {
      // The old length could not be restored either; the failure is reported all the same.
    }
  }
  return number;
}

// Saving in place, for a writable file in a directory that may not be written.
void OverwriteFile(const SaveTarget& target, const std::uint8_t* grid, std::size_t record_size) {
  FileHandle file;
  const int fd = OpenRetrying(target.path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  file.Reset(fd);
  Record(ErrorNumberOfDisk(fd < 0 ? errno : 0, target.path), kWriteCreate);
  HaltOnIoError();
  Record(OverwriteKeepingBackup(fd, grid, record_size, target.path), kWriteRecord);
  HaltOnIoError();
  Record(ErrorNumberOfDisk(::fsync(fd) == 0 ? 0 : errno, target.path), kWriteFlush);
  HaltOnIoError();
  Record(ErrorNumberOfDisk(file.Close(), target.path), kWriteClose);
  HaltOnIoError();
}

bool DirectoryRefused(int errno_value) {
  return errno_value == EACCES || errno_value == EPERM;
}

}  // namespace

std::string PictureFileName(std::string_view picture_name) {
  std::string name(picture_name);
  name += kExtension;
  if (name.size() > kMaxFileName) name.resize(kMaxFileName);
  return name;
}

std::string DiskName(std::string_view cp437_name) {
  std::string out;
  for (const char c : cp437_name) {
    const auto code = static_cast<std::uint8_t>(c);
    // 255 shows as a blank but is the no-break space, and must not become a plain one on disk.
    console::AppendUtf8(out, code == 255 ? U'\u00A0' : console::Cp437ToUnicode(code));
  }
  return out;
}

bool FileExists(std::string_view file_name) {
  bool exists = false;
  if (!file_name.empty()) {
    FileHandle file;
    exists = OpenForReading(DiskName(file_name), file) == 0 && file.Close() == 0;
  }
  RecordIoResult(0, 0, 0);
  return exists;
}

std::uint32_t QueryFileSize(std::string_view file_name) {
  const std::string disk_name = DiskName(file_name);
  FileHandle file;
  Record(ErrorNumberOfDisk(OpenForReading(disk_name, file), disk_name), kQueryOpen);
  HaltOnIoError();
  struct stat info {};
  const int failure = ::fstat(file.fd(), &info) == 0 ? 0 : errno;
  Record(ErrorNumberOfDisk(failure, disk_name), kQuerySize);
  HaltOnIoError();
  Record(ErrorNumberOfDisk(file.Close(), disk_name), kQueryClose);
  HaltOnIoError();
  return SizeAsDword(info.st_size);
}

void ReadPictureFile(std::string_view file_name, std::uint8_t* grid, std::size_t record_size) {
  const std::string disk_name = DiskName(file_name);
  FileHandle file;
  Record(ErrorNumberOfDisk(OpenForReading(disk_name, file), disk_name), kReadOpen);
  HaltOnIoError();
  // Read beside the grid, so that a failed read leaves the picture in memory whole.
  std::vector<std::uint8_t> record(record_size);
  Record(ReadRecord(file.fd(), record.data(), record_size, disk_name), kReadRecord);
  HaltOnIoError();
  Record(ErrorNumberOfDisk(file.Close(), disk_name), kReadClose);
  HaltOnIoError();
  std::copy(record.begin(), record.end(), grid);
}

void WritePictureFile(std::string_view file_name, const std::uint8_t* grid,
                      std::size_t record_size) {
  const IgnoredFileSizeSignal ignored_signal;
  SaveTarget target;
  TemporaryFile temporary;
  int failure = ResolveTarget(DiskName(file_name), target);
  if (failure == 0) failure = temporary.Create(target);
  if (DirectoryRefused(failure) && target.exists && temporary.fd() < 0) {
    OverwriteFile(target, grid, record_size);
    return;
  }
  Record(ErrorNumberOfDisk(failure, target.path), kWriteCreate);
  HaltOnIoError();
  ReplaceFile(target, temporary, grid, record_size);
}

void HaltOnIoError() {
  if (pending.number == 0) return;
  const PendingFailure failure = std::exchange(pending, PendingFailure{});
  const int number = failure.number & 0xFF;
  throw console::IoHalt{number, RuntimeErrorReport(number, failure.segment, failure.offset)};
}

void RecordIoResult(int number, std::uint16_t segment, std::uint16_t offset) {
  pending = number == 0 ? PendingFailure{} : PendingFailure{number, segment, offset};
}

int TakeIoResult() {
  return std::exchange(pending, PendingFailure{}).number & 0xFF;
}

std::string RuntimeErrorReport(int number, std::uint16_t segment, std::uint16_t offset) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", number & 0xFF,
                static_cast<unsigned>(segment), static_cast<unsigned>(offset));
  return text;
}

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

int ErrorNumberOf(int errno_value, std::string_view file_name) {
  return ErrorNumberOfDisk(errno_value, DiskName(file_name));
}

}  // namespace picture
