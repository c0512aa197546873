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
//   0001:0050  WritePictureFile  replace (the new file takes the name; an unnamed one may
//                                take a temporary name for the rename first)
//   0001:0054  WritePictureFile  flush of the directory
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
//
// Saving never destroys the file it replaces: the new picture goes to a temporary file in the
// same directory, which is flushed and then renamed over the name. A symbolic link is followed
// and the file it points to is replaced. An existing file keeps its permission bits (and its
// owner, where the system allows). When the directory may not be written but the file may, the
// file is overwritten in place, as the PC did; its old first bytes are kept in memory and put
// back when the write fails.
//
// The temporary file is unnamed where the file system offers that (O_TMPFILE): a save that is
// killed leaves nothing behind. It gets a name only when it is complete: the picture's own name
// at once when that is free, otherwise a temporary name for the moment of the rename. Elsewhere
// it is created under a temporary name from the start. A temporary name is
// ".zk-save-PID-XXXXXX", PID being the writer's process, and the writer holds an flock on the
// file for as long as the name exists. Each save first removes the temporary files of this form
// in its directory whose writer is gone: no such process exists, and the lock is free.
#include "picture/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/halts.h"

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

// The pending outcome of the halting rule: each thread's own, as the converter replaces files
// from several threads at once.
thread_local IoFailure pending;

// The outcome of a step at its location: none for number 0, else the failure.
IoFailure FailureAt(int number, std::uint16_t offset) {
  return number == 0 ? IoFailure{} : IoFailure{number, kFileSegment, offset};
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

// True for a directory that is still there. A removed directory that a process still stands in
// (its current directory, say) can be looked at, but has no links left.
bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_nlink > 0;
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

// The process's file mode mask. Reading it means setting it for a moment, so two threads must not
// read it at once: one would find the other's 0.
mode_t CurrentUmask() {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> hold(mutex);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

constexpr std::string_view kTemporaryPrefix = ".zk-save-";
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr long kLargestPid = 0x7FFFFFFF;

// The pid in a temporary file name of this program's form, ".zk-save-PID-XXXXXX"; 0 for any
// other name.
pid_t WriterOfTemporaryName(std::string_view name) {
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return 0;
  name.remove_prefix(kTemporaryPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10) return 0;
  if (name.size() != dash + 1 + kTemporarySuffixLength) return 0;
  long pid = 0;
  for (const char ch : name.substr(0, dash)) {
    if (ch < '0' || ch > '9') return 0;
    pid = pid * 10 + (ch - '0');
  }
  for (const char ch : name.substr(dash + 1)) {
    if (std::isalnum(static_cast<unsigned char>(ch)) == 0) return 0;
  }
  return pid > 0 && pid <= kLargestPid ? static_cast<pid_t>(pid) : 0;
}

// True when a process of that pid may still be running (one that we may not signal counts).
bool ProcessMayRun(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes one temporary file of a writer that is gone. The lock tells whether a writer still
// holds the file (also one that this system's pid cannot see); the pid covers the moment between
// the creation of a named file and its lock. The name is removed only while it still stands
// for the file that was locked.
void RemoveIfAbandoned(int directory, const char* name) {
  const pid_t writer = WriterOfTemporaryName(name);
  if (writer == 0 || writer == ::getpid() || ProcessMayRun(writer)) return;
  struct stat named {};
  if (::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
    return;  // only plain files are opened: opening a device may have effects of its own
  }
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(directory, name, O_RDONLY | flags);
  if (fd < 0) fd = ::openat(directory, name, O_WRONLY | flags);
  if (fd < 0) return;
  FileHandle file;
  file.Reset(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return;
  if (::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return;
  ::unlinkat(directory, name, 0);
}

// Removes the temporary files that killed saves left in a directory. Never fails: what cannot be
// looked at or removed stays.
void RemoveAbandonedTemporaries(const std::string& directory_path) {
  const int directory =
      OpenRetrying(directory_path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (directory < 0) return;
  DIR* entries = ::fdopendir(directory);
  if (entries == nullptr) {
    ::close(directory);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    if (WriterOfTemporaryName(entry->d_name) != 0) RemoveIfAbandoned(directory, entry->d_name);
  }
  ::closedir(entries);
}

// Six letters and digits for a temporary name, from the kernel's random source where it gives
// them, else from the clock and a counter.
std::string RandomSuffix() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<unsigned> counter = 0;
  unsigned char random[kTemporarySuffixLength] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (++counter * 2654435761u);
    for (unsigned char& byte : random) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ul + 1442695040888963407ul;
    }
  }
  std::string suffix;
  for (const unsigned char byte : random) suffix += kAlphabet[byte % (sizeof kAlphabet - 1)];
  return suffix;
}

std::string TemporaryNameStem(const std::string& target_path) {
  return DirectoryPrefix(target_path) + std::string(kTemporaryPrefix) + std::to_string(::getpid()) +
         "-";
}

bool UnnamedFilesWanted = true;

// The new file of a save, beside the file it replaces. While it has a name of its own it is
// locked, and removed again unless it took the target's name.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (file_.fd() >= 0) file_.Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // Creates the file, unnamed where the file system allows, with the permission bits of the file
  // it replaces (or those of a new file); gives 0 or an errno value.
  int Create(const SaveTarget& target) {
    int failure = UnnamedFilesWanted ? CreateUnnamed(target) : EOPNOTSUPP;
    if (failure != 0) failure = CreateNamed(target);
    if (failure != 0) return failure;
    if (target.exists && ::fchown(file_.fd(), target.owner, target.group) != 0) {
      // Another owner is kept only where the system allows it.
    }
    const mode_t mode = target.exists ? target.mode : (0666 & ~CurrentUmask());
    if (::fchmod(file_.fd(), mode) != 0) return errno;
    return 0;
  }

  int fd() const { return file_.fd(); }
  // Closes the descriptor that wrote the file; the lock stays until the save ends.
  int Close() { return file_.Close(); }

  // Gives the file the target's name: an unnamed file takes a free name at once, otherwise the
  // file is renamed over it. Afterwards it is no longer removed.
  int Replace(const SaveTarget& target) {
    if (unnamed_) {
      if (!target.exists) {
        const int failure = Link(target.path);
        if (failure != EEXIST) return failure;
      }
      if (const int failure = LinkUnderTemporaryName(target.path)) return failure;
    }
    if (::rename(path_.c_str(), target.path.c_str()) != 0) return errno;
    path_.clear();
    return 0;
  }

 private:
  // An unnamed file in the target's directory, usable only when it can later be given a name
  // through /proc; gives 0 or an errno value.
  int CreateUnnamed(const SaveTarget& target) {
    const int fd = OpenRetrying(DirectoryPart(target.path), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    file_.Reset(fd);
    char link[PATH_MAX];
    if (::flock(fd, LOCK_EX) != 0 || !Duplicate() ||
        ::readlink(ProcPath().c_str(), link, sizeof link) < 0) {
      const int failure = errno;
      file_.Close();
      lock_.Close();
      return failure == 0 ? EOPNOTSUPP : failure;
    }
    unnamed_ = true;
    return 0;
  }

  // A file under a temporary name of this writer, locked at once; gives 0 or an errno value.
  int CreateNamed(const SaveTarget& target) {
    std::string name = TemporaryNameStem(target.path) + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    file_.Reset(fd);
    path_ = name;
    if (::flock(fd, LOCK_EX) != 0) {
      // Without a lock the file stays as long as the pid in its name runs, and no longer.
    }
    Duplicate();
    return 0;
  }

  // A second descriptor of the file, which keeps it (and its lock) after the writing one is
  // closed.
  bool Duplicate() {
    const int fd = ::fcntl(file_.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    lock_.Reset(fd);
    return true;
  }

  std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(lock_.fd()); }

  // Gives the unnamed file a name; gives 0 or an errno value (EEXIST when the name is taken).
  int Link(const std::string& name) {
    if (::linkat(AT_FDCWD, ProcPath().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      return errno;
    }
    return 0;
  }

  // Gives the unnamed file a temporary name of this writer beside the target.
  int LinkUnderTemporaryName(const std::string& target_path) {
    constexpr int kTries = 100;
    int failure = EEXIST;
    for (int tries = 0; tries < kTries && failure == EEXIST; ++tries) {
      const std::string name = TemporaryNameStem(target_path) + RandomSuffix();
      failure = Link(name);
      if (failure == 0) path_ = name;
    }
    return failure;
  }

  FileHandle file_;
  FileHandle lock_;   // a second descriptor that holds the file and its lock until the end
  std::string path_;  // the file's temporary name while it has one
  bool unnamed_ = false;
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

// Saving by replacement: create, write, flush, close, take the name, flush the directory (unless
// the caller flushes it later).
IoFailure ReplaceFile(const SaveTarget& target, TemporaryFile& temporary, const std::uint8_t* grid,
                      std::size_t record_size, bool flush_directory) {
  const std::string& path = target.path;
  if (const int number = WriteRecord(temporary.fd(), grid, record_size, path)) {
    return FailureAt(number, kWriteRecord);
  }
  if (const int number = ErrorNumberOfDisk(::fsync(temporary.fd()) == 0 ? 0 : errno, path)) {
    return FailureAt(number, kWriteFlush);
  }
  if (const int number = ErrorNumberOfDisk(temporary.Close(), path)) {
    return FailureAt(number, kWriteClose);
  }
  if (const int number = ErrorNumberOfDisk(temporary.Replace(target), path)) {
    return FailureAt(number, kWriteReplace);
  }
  if (!flush_directory) return {};
  return FailureAt(ErrorNumberOfDisk(SyncDirectory(path), path), kWriteDirectory);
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
IoFailure OverwriteFile(const SaveTarget& target, const std::uint8_t* grid,
                        std::size_t record_size) {
  const std::string& path = target.path;
  FileHandle file;
  const int fd = OpenRetrying(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  file.Reset(fd);
  if (const int number = ErrorNumberOfDisk(fd < 0 ? errno : 0, path)) {
    return FailureAt(number, kWriteCreate);
  }
  if (const int number = OverwriteKeepingBackup(fd, grid, record_size, path)) {
    return FailureAt(number, kWriteRecord);
  }
  if (const int number = ErrorNumberOfDisk(::fsync(fd) == 0 ? 0 : errno, path)) {
    return FailureAt(number, kWriteFlush);
  }
  return FailureAt(ErrorNumberOfDisk(file.Close(), path), kWriteClose);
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

void WritePictureFile(std::string_view file_name, const std::uint8_t* grid,
                      std::size_t record_size) {
  WriteDiskFile(DiskName(file_name), grid, record_size);
}

int ReplaceDiskFile(const std::string& disk_path, const std::uint8_t* data, std::size_t size) {
  return SaveDiskFile(disk_path, data, size, nullptr).number & 0xFF;
}

IoFailure SaveDiskFile(const std::string& disk_path, const std::uint8_t* grid,
                       std::size_t record_size, FileReplacer* batch) {
  const IgnoredFileSizeSignal ignored_signal;
  SaveTarget target;
  TemporaryFile temporary;
  int failure = ResolveTarget(disk_path, target);
  if (failure == 0) {
    const std::string directory = DirectoryPart(target.path);
    if (batch == nullptr || batch->FirstVisit(directory)) RemoveAbandonedTemporaries(directory);
    failure = temporary.Create(target);
  }
  if (DirectoryRefused(failure) && target.exists && temporary.fd() < 0) {
    return OverwriteFile(target, grid, record_size);
  }
  if (const int number = ErrorNumberOfDisk(failure, target.path)) {
    return FailureAt(number, kWriteCreate);
  }
  const IoFailure replaced = ReplaceFile(target, temporary, grid, record_size, batch == nullptr);
  if (replaced.number == 0 && batch != nullptr) batch->Written(DirectoryPart(target.path));
  return replaced;
}

void WriteDiskFile(const std::string& disk_path, const std::uint8_t* grid,
                   std::size_t record_size) {
  HaltOn(SaveDiskFile(disk_path, grid, record_size, nullptr));
}

int FileReplacer::Replace(const std::string& disk_path, const std::uint8_t* data,
                          std::size_t size) {
  return SaveDiskFile(disk_path, data, size, this).number & 0xFF;
}

bool FileReplacer::FirstVisit(const std::string& directory) {
  const std::lock_guard<std::mutex> hold(mutex_);
  return visited_.insert(directory).second;
}

void FileReplacer::Written(const std::string& directory) {
  const std::lock_guard<std::mutex> hold(mutex_);
  to_flush_.insert(directory);
}

std::vector<std::pair<std::string, int>> FileReplacer::Finish() {
  std::set<std::string> directories;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    directories.swap(to_flush_);
  }
  std::vector<std::pair<std::string, int>> failures;
  for (const std::string& directory : directories) {
    // SyncDirectory flushes the directory of a name; any name in it will do.
    const std::string inside = directory + "/.";
    if (const int failure = SyncDirectory(inside)) {
      failures.emplace_back(directory, ErrorNumberOfDisk(failure, inside));
    }
  }
  return failures;
}

void UseUnnamedTemporaryFiles(bool use) {
  UnnamedFilesWanted = use;
}

void HaltOnIoError() {
  if (pending.number == 0) return;
  const IoFailure failure = std::exchange(pending, IoFailure{});
  const int number = failure.number & 0xFF;
  throw console::IoHalt{number, RuntimeErrorReport(number, failure.segment, failure.offset)};
}

void RecordIoResult(int number, std::uint16_t segment, std::uint16_t offset) {
  pending = number == 0 ? IoFailure{} : IoFailure{number, segment, offset};
}

void HaltOn(const IoFailure& outcome) {
  RecordIoResult(outcome.number, outcome.segment, outcome.offset);
  HaltOnIoError();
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
