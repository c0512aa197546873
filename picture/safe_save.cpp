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
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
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

// What a save has made of its file once the bytes are written: the target, and the new file
// beside it, or the in-place overwrite that a directory closed to new files asks for.
struct Prepared {
  SaveTarget target;
  TemporaryFile temporary;
  bool overwrite = false;  // the target is overwritten in place; nothing is written yet
};

// The first steps of a save: the target found, what killed saves to it left removed, the new
// file created beside it and the bytes written into it.
IoFailure Prepare(const std::string& disk_path, const std::uint8_t* data, std::size_t size,
                  mode_t mask, bool unnamed_first, Prepared& prepared) {
  SaveTarget& target = prepared.target;
  int failure = ResolveTarget(disk_path, target);
  if (failure == 0) {
    // What killed saves to the name left: a save leaves a temporary name only where it needs
    // one, for a file that exists or on a file system without unnamed files (where the new
    // file's own claim of a name finds the rest).
    if (target.exists) RemoveAbandonedTemporaries(target.path);
    if (!target.exists) target.mode = 0666 & ~mask;
    failure = prepared.temporary.Create(target, unnamed_first);
  }
  if (DirectoryRefused(failure) && target.exists && prepared.temporary.fd() < 0) {
    prepared.overwrite = true;
    return {};
  }
  if (const int number = ErrorNumberOf(failure, target.path)) {
    return FailureAt(number, kWriteCreate);
  }
  return FailureAt(WriteRecord(prepared.temporary.fd(), data, size, target.path), kWriteRecord);
}

// The errno value of a flush of the file's data.
int FlushData(int fd) {
  return ::fdatasync(fd) == 0 ? 0 : errno;
}

// Whether one syncfs puts the bytes of every file of that file system on its disk. A network
// file system, or one in user space, may take it for less: each file is flushed for itself.
bool SyncfsFlushesAll(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
      return false;
    default:
      return true;
  }
}

// The file that a replacement takes the name from, opened before the name moves, to be given
// the new bytes afterwards once no name leads to it (OldFile::kFilled).
class OldFileFill {
 public:
  OldFileFill(const SaveTarget& target, OldFile old_file) {
    if (old_file == OldFile::kFilled && target.exists) {
      file_.Reset(
          OpenRetrying(target.path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
  }

  // Gives the old file the bytes, if it has no name left. A file that another name still leads
  // to is left as it was: writing it would change that name's file too, and not whole at once.
  void Fill(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    struct stat info {};
    if (file_.fd() < 0 || ::fstat(file_.fd(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_nlink != 0) {
      return;
    }
    if (WriteRecord(file_.fd(), bytes.data(), bytes.size(), path) != 0 ||
        ::ftruncate(file_.fd(), static_cast<off_t>(bytes.size())) != 0) {
      // Only a reader of the old file misses the picture; the name has the new file whole.
    }
  }

 private:
  FileHandle file_;
};

}  // namespace

struct PendingFile::State {
  std::string path;
  Prepared prepared;
  IoFailure failure;
  OldFile old_file = OldFile::kLeft;
  // Written without a look at the name: the target is looked at only if the name has a file
  // when the file is to take it.
  bool unlooked = false;
  std::pair<dev_t, ino_t> identity{};  // the new file's, once it is known
  std::string named_in;                // the directory where it took its name
  // The bytes, kept only for an overwrite in place or for the old file's fill.
  std::vector<std::uint8_t> bytes;
};

PendingFile::PendingFile() : state_(std::make_unique<State>()) {}
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() = default;

int PendingFile::Failure() const {
  return state_->failure.number & 0xFF;
}

const std::string& PendingFile::Path() const {
  return state_->path;
}

std::pair<dev_t, ino_t> PendingFile::Identity() const {
  return state_->identity;
}

const std::string& PendingFile::NamedIn() const {
  return state_->named_in;
}

void WritePictureFile(std::string_view file_name, const std::uint8_t* grid,
                      std::size_t record_size) {
  WriteDiskFile(DiskName(file_name), grid, record_size);
}

int ReplaceDiskFile(const std::string& disk_path, const std::uint8_t* data, std::size_t size) {
  return SaveDiskFile(disk_path, data, size).number & 0xFF;
}

// A save: create, write, flush, take the name, close, flush the directory.
IoFailure SaveDiskFile(const std::string& disk_path, const std::uint8_t* grid,
                       std::size_t record_size, NewFile new_file) {
  const IgnoredFileSizeSignal ignored_signal;
  Prepared prepared;
  const IoFailure written = Prepare(disk_path, grid, record_size, CurrentUmask(),
                                    new_file == NewFile::kUnnamedWhereOffered, prepared);
  const std::string& path = prepared.target.path;
  if (prepared.overwrite) return OverwriteFile(prepared.target, grid, record_size);
  if (written.number != 0) return written;
  TemporaryFile& temporary = prepared.temporary;
  if (const int number = ErrorNumberOf(::fsync(temporary.fd()) == 0 ? 0 : errno, path)) {
    return FailureAt(number, kWriteFlush);
  }
  if (const int number = ErrorNumberOf(temporary.Replace(prepared.target), path)) {
    return FailureAt(number, kWriteReplace);
  }
  if (const int number = ErrorNumberOf(temporary.Close(), path)) {
    return FailureAt(number, kWriteClose);
  }
  return FailureAt(ErrorNumberOf(SyncDirectory(path), path), kWriteDirectory);
}

void WriteDiskFile(const std::string& disk_path, const std::uint8_t* grid,
                   std::size_t record_size) {
  HaltOn(SaveDiskFile(disk_path, grid, record_size));
}

FileReplacer::FileReplacer()
    : file_mode_mask_(CurrentUmask()), ignored_signal_(std::make_unique<IgnoredFileSizeSignal>()) {}

FileReplacer::~FileReplacer() = default;

namespace {

// The unnamed new file of a name looked at only when it is to take it: made in the name's
// directory without a look at the name itself. False where the file system makes none (then the
// write takes the way of a save).
bool WriteUnlooked(const std::string& disk_path, const std::uint8_t* data, std::size_t size,
                   mode_t mask, Prepared& prepared, IoFailure& failure) {
  SaveTarget& target = prepared.target;
  target.path = disk_path;
  target.mode = 0666 & ~mask;
  if (prepared.temporary.CreateUnnamedNew(target) != 0) return false;
  failure = FailureAt(WriteRecord(prepared.temporary.fd(), data, size, disk_path), kWriteRecord);
  return true;
}

// The bytes of a written file, read back through its descriptor.
int ReadBack(int fd, std::vector<std::uint8_t>& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  bytes.resize(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace

// A failure settles the file, and so does a name that leads into another directory, where the
// file is saved anew.
bool FileReplacer::LookAtTakenName(PendingFile& file) {
  PendingFile::State& state = *file.state_;
  Prepared& prepared = state.prepared;
  SaveTarget target;
  if (const int failure = ResolveTarget(state.path, target)) {
    state.failure = FailureAt(ErrorNumberOf(failure, target.path), kWriteCreate);
    return false;
  }
  if (DirectoryPart(target.path) != DirectoryPart(state.path)) {
    // A link to another directory: the unnamed file cannot take a name there.
    std::vector<std::uint8_t> bytes;
    if (const int failure = ReadBack(prepared.temporary.fd(), bytes)) {
      state.failure = FailureAt(ErrorNumberOf(failure, state.path), kWriteCreate);
      return false;
    }
    state.failure = SaveDiskFile(state.path, bytes.data(), bytes.size());
    struct stat info {};
    if (state.failure.number == 0 && ::stat(state.path.c_str(), &info) == 0) {
      state.identity = {info.st_dev, info.st_ino};
    }
    return false;
  }
  if (target.exists) {
    RemoveAbandonedTemporaries(target.path);
    if (const int failure = prepared.temporary.Adopt(target)) {
      state.failure = FailureAt(ErrorNumberOf(failure, target.path), kWriteCreate);
      return false;
    }
  } else {
    target.mode = prepared.target.mode;
  }
  prepared.target = target;
  return true;
}

PendingFile FileReplacer::Write(const std::string& disk_path, const std::uint8_t* data,
                                std::size_t size, OldFile old_file, NameLookup lookup) const {
  const IgnoredFileSizeSignal ignored_signal;
  PendingFile pending;
  PendingFile::State& state = *pending.state_;
  state.path = disk_path;
  state.old_file = old_file;
  Prepared& prepared = state.prepared;
  state.unlooked = lookup == NameLookup::kWhenNamed &&
                   WriteUnlooked(disk_path, data, size, file_mode_mask_, prepared, state.failure);
  if (!state.unlooked) {
    state.failure = Prepare(disk_path, data, size, file_mode_mask_, true, prepared);
  }
  if (state.failure.number == 0 && (prepared.overwrite || old_file == OldFile::kFilled)) {
    state.bytes.assign(data, data + size);
  }
  // The new file's identity, for its flush (by file system) and for the caller.
  struct stat info {};
  if (state.failure.number == 0 && !prepared.overwrite) {
    if (::fstat(prepared.temporary.fd(), &info) == 0) {
      state.identity = {info.st_dev, info.st_ino};
    } else {
      state.failure = FailureAt(ErrorNumberOf(errno, prepared.target.path), kWriteFlush);
    }
  }
  return pending;
}

std::vector<dev_t> FileReplacer::Flush(const std::vector<PendingFile*>& files) {
  std::vector<dev_t> whole;
  // One flush for each file system that several files of the batch are on.
  std::map<dev_t, std::vector<PendingFile::State*>> by_device;
  for (PendingFile* pending : files) {
    PendingFile::State& state = *pending->state_;
    if (state.failure.number != 0 || state.prepared.overwrite) continue;
    by_device[state.identity.first].push_back(&state);
  }
  for (auto& [device, on_device] : by_device) {
    const int first = on_device.front()->prepared.temporary.fd();
    if (on_device.size() > 1 && SyncfsFlushesAll(first)) {
      const int failure = ::syncfs(first) == 0 ? 0 : errno;
      for (PendingFile::State* state : on_device) {
        state->failure = FailureAt(ErrorNumberOf(failure, state->path), kWriteFlush);
      }
      if (failure == 0) whole.push_back(device);
      continue;
    }
    for (PendingFile::State* state : on_device) {
      state->failure = FailureAt(
          ErrorNumberOf(FlushData(state->prepared.temporary.fd()), state->path), kWriteFlush);
    }
  }
  return whole;
}

bool FileReplacer::TakeFreeName(PendingFile& file) {
  PendingFile::State& state = *file.state_;
  if (state.failure.number != 0) return true;
  if (!state.unlooked) return false;
  const int failure = state.prepared.temporary.TakeFreeName(state.path);
  if (failure == EEXIST) return false;
  state.failure = FailureAt(ErrorNumberOf(failure, state.path), kWriteReplace);
  if (state.failure.number == 0) state.named_in = DirectoryPart(state.path);
  return true;
}

void FileReplacer::Close(PendingFile& file) {
  PendingFile::State& state = *file.state_;
  if (state.failure.number != 0 || state.prepared.temporary.fd() < 0) return;
  state.failure =
      FailureAt(ErrorNumberOf(state.prepared.temporary.Close(), state.path), kWriteClose);
}

void FileReplacer::Give(PendingFile& file) {
  const IgnoredFileSizeSignal ignored_signal;
  PendingFile::State& state = *file.state_;
  if (state.failure.number != 0) return;
  if (state.unlooked) {
    state.unlooked = false;
    if (!LookAtTakenName(file)) return;
  }
  const SaveTarget& target = state.prepared.target;
  if (state.prepared.overwrite) {
    state.failure = OverwriteFile(target, state.bytes.data(), state.bytes.size());
    struct stat info {};
    if (state.failure.number == 0 && ::stat(target.path.c_str(), &info) == 0) {
      state.identity = {info.st_dev, info.st_ino};
    }
    return;
  }
  OldFileFill old(target, state.old_file);
  state.failure = FailureAt(ErrorNumberOf(state.prepared.temporary.Replace(target), target.path),
                            kWriteReplace);
  if (state.failure.number == 0) {
    state.failure =
        FailureAt(ErrorNumberOf(state.prepared.temporary.Close(), target.path), kWriteClose);
  }
  if (state.failure.number == 0) {
    old.Fill(state.bytes, target.path);
    state.named_in = DirectoryPart(target.path);
  }
}

std::vector<std::pair<std::string, int>> FileReplacer::SyncDirectories(
    const std::vector<std::string>& directories) {
  std::vector<std::pair<std::string, int>> failed;
  for (const std::string& directory : directories) {
    // SyncDirectory flushes the directory of a name; any name in it will do.
    const std::string inside = directory + "/.";
    if (const int failure = SyncDirectory(inside)) {
      failed.emplace_back(directory, ErrorNumberOf(failure, inside) & 0xFF);
    }
  }
  return failed;
}

NamedBatch FileReplacer::Name(std::vector<PendingFile>& batch) {
  const IgnoredFileSizeSignal ignored_signal;
  NamedBatch named;
  std::vector<PendingFile*> files;
  files.reserve(batch.size());
  for (PendingFile& pending : batch) files.push_back(&pending);
  Flush(files);
  // Then the names, in the batch's order, and each directory flushed once.
  std::set<std::string> directories;
  for (PendingFile& pending : batch) {
    if (!TakeFreeName(pending)) Give(pending);
    Close(pending);
    named.files.push_back(pending.Failure());
    named.identities.push_back(pending.Identity());
    if (!pending.NamedIn().empty()) directories.insert(pending.NamedIn());
  }
  named.directories = SyncDirectories({directories.begin(), directories.end()});
  batch.clear();
  return named;
}

int FileReplacer::Replace(const std::string& disk_path, const std::uint8_t* data,
                          std::size_t size) const {
  std::vector<PendingFile> batch;
  batch.push_back(Write(disk_path, data, size));
  const NamedBatch named = Name(batch);
  if (named.files.front() != 0) return named.files.front();
  return named.directories.empty() ? 0 : named.directories.front().second;
}

}  // namespace picture
