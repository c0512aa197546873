// Saving a picture file safely.
//
// Saving never destroys the file it replaces: the new picture goes to a temporary file in the
// same directory, which is flushed and then renamed over the name. A symbolic link is followed
// and the file it points to is replaced. An existing file keeps its permission bits (and its
// owner, where the system allows). When the directory may not be written but the file may, the
// file is overwritten in place, as the PC did; its old first bytes are kept in memory and put
// back when the write fails.
#include "picture/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "picture/file_steps.h"
#include "picture/names.h"
#include "picture/temporary_files.h"

namespace picture {

namespace {

constexpr int kMaxLinkHops = 40;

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
  if (const int number = ErrorNumberOf(::fsync(temporary.fd()) == 0 ? 0 : errno, path)) {
    return FailureAt(number, kWriteFlush);
  }
  if (const int number = ErrorNumberOf(temporary.Close(), path)) {
    return FailureAt(number, kWriteClose);
  }
  if (const int number = ErrorNumberOf(temporary.Replace(target), path)) {
    return FailureAt(number, kWriteReplace);
  }
  if (!flush_directory) return {};
  return FailureAt(ErrorNumberOf(SyncDirectory(path), path), kWriteDirectory);
}

// Overwrites an existing file with the record and cuts it to that length. When that fails, the
// old first bytes and the old length are put back as far as the system lets.
int OverwriteKeepingBackup(int fd, const std::uint8_t* grid, std::size_t record_size,
                           const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return ErrorNumberOf(errno, path);
  std::vector<std::uint8_t> backup(
      std::min(record_size, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0))));
  if (ReadRecord(fd, backup.data(), backup.size(), path) != 0) backup.clear();
  int number = WriteRecord(fd, grid, record_size, path);
  if (number == 0 && ::ftruncate(fd, static_cast<off_t>(record_size)) != 0) {
    number = ErrorNumberOf(errno, path);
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
  if (const int number = ErrorNumberOf(fd < 0 ? errno : 0, path)) {
    return FailureAt(number, kWriteCreate);
  }
  if (const int number = OverwriteKeepingBackup(fd, grid, record_size, path)) {
    return FailureAt(number, kWriteRecord);
  }
  if (const int number = ErrorNumberOf(::fsync(fd) == 0 ? 0 : errno, path)) {
    return FailureAt(number, kWriteFlush);
  }
  return FailureAt(ErrorNumberOf(file.Close(), path), kWriteClose);
}

bool DirectoryRefused(int errno_value) {
  return errno_value == EACCES || errno_value == EPERM;
}

}  // namespace

void WritePictureFile(std::string_view file_name, const std::uint8_t* grid,
                      std::size_t record_size) {
  WriteDiskFile(DiskName(file_name), grid, record_size);
}

int ReplaceDiskFile(const std::string& disk_path, const std::uint8_t* data, std::size_t size) {
  return SaveDiskFile(disk_path, data, size, nullptr).number & 0xFF;
}

IoFailure SaveDiskFile(const std::string& disk_path, const std::uint8_t* grid,
                       std::size_t record_size, FileReplacer* batch, NewFile new_file) {
  const IgnoredFileSizeSignal ignored_signal;
  SaveTarget target;
  TemporaryFile temporary;
  int failure = ResolveTarget(disk_path, target);
  if (failure == 0) {
    RemoveAbandonedTemporaries(target.path);
    if (!target.exists) {
      target.mode = 0666 & ~(batch != nullptr ? batch->FileModeMask() : CurrentUmask());
    }
    failure = temporary.Create(target, new_file == NewFile::kUnnamedWhereOffered);
  }
  if (DirectoryRefused(failure) && target.exists && temporary.fd() < 0) {
    return OverwriteFile(target, grid, record_size);
  }
  if (const int number = ErrorNumberOf(failure, target.path)) {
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

FileReplacer::FileReplacer() : file_mode_mask_(CurrentUmask()) {}

int FileReplacer::Replace(const std::string& disk_path, const std::uint8_t* data,
                          std::size_t size) {
  return SaveDiskFile(disk_path, data, size, this).number & 0xFF;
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
      failures.emplace_back(directory, ErrorNumberOf(failure, inside));
    }
  }
  return failures;
}

}  // namespace picture
