// Temporary files of saves.
//
// The temporary file is unnamed where the file system offers that (O_TMPFILE): a save that is
// killed leaves nothing behind. It gets a name only when it is complete: the picture's own name
// at once when that is free, otherwise a temporary name for the moment of the rename. Elsewhere
// it is created under a temporary name from the start. The temporary names of a target are few
// and derived from its name (TemporaryName), and the writer holds an flock on the file for as
// long as the name exists; so the next save to the same name finds what a killed one left by
// looking at those names alone, and removes each whose lock is free.
#include "picture/temporary_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "picture/names.h"

namespace picture {

namespace {

constexpr std::string_view kTemporaryPrefix = ".zk-save-";
// A claim of a slot that another writer's removal undid is tried again this often.
constexpr int kClaimTries = 4;

// The file name of a path, after its last slash.
std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// FNV-1a, 64 bits: a stand-in for a name too long to be part of another.
std::uint64_t NameHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char ch : name) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 1099511628211ull;
  }
  return hash;
}

// What a look at one temporary name found.
enum class Slot { kFree, kInUse, kRemoved };

// Removes a temporary file whose writer is gone: the name stands for a plain file whose lock is
// free. Only plain files are opened (opening a device may have effects of its own), and the name
// is removed only while it still stands for the file that was locked.
Slot RemoveIfAbandoned(const std::string& name) {
  struct stat named {};
  if (::lstat(name.c_str(), &named) != 0) return errno == ENOENT ? Slot::kFree : Slot::kInUse;
  if (!S_ISREG(named.st_mode)) return Slot::kInUse;
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(name.c_str(), O_RDONLY | flags);
  if (fd < 0) fd = ::open(name.c_str(), O_WRONLY | flags);
  if (fd < 0) return errno == ENOENT ? Slot::kFree : Slot::kInUse;
  FileHandle file;
  file.Reset(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return Slot::kInUse;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Slot::kInUse;
  if (::lstat(name.c_str(), &named) != 0) return errno == ENOENT ? Slot::kFree : Slot::kInUse;
  if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return Slot::kInUse;
  return ::unlink(name.c_str()) == 0 ? Slot::kRemoved : Slot::kInUse;
}

// Claims the first temporary name of the target that `create` can make (0, or an errno value;
// EEXIST when the name is taken), removing names of writers that are gone on the way. Gives the
// name, or empty with `failure` set.
template <typename Create>
std::string ClaimTemporaryName(const std::string& target_path, Create create, int& failure) {
  failure = EEXIST;
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    std::string name = TemporaryName(target_path, slot);
    for (int tries = 0; tries < kClaimTries; ++tries) {
      failure = create(name);
      if (failure == 0) return name;
      if (failure != EEXIST || RemoveIfAbandoned(name) == Slot::kInUse) break;
    }
    if (failure != EEXIST) return "";
  }
  return "";
}

}  // namespace

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string TemporaryName(const std::string& target_path, int slot) {
  const std::string_view name = FileNamePart(target_path);
  std::string temporary = std::string(kTemporaryPrefix) + std::to_string(slot) + "-";
  if (temporary.size() + name.size() <= NAME_MAX) {
    temporary += name;
  } else {
    char hash[24];
    std::snprintf(hash, sizeof hash, "#%016llx", static_cast<unsigned long long>(NameHash(name)));
    temporary += hash;
  }
  return DirectoryPrefix(target_path) + temporary;
}

void RemoveAbandonedTemporaries(const std::string& target_path) {
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    if (RemoveIfAbandoned(TemporaryName(target_path, slot)) == Slot::kFree) return;
  }
}

TemporaryFile::~TemporaryFile() {
  // The name goes first, while the lock still holds it.
  if (!path_.empty()) ::unlink(path_.c_str());
  if (file_.fd() >= 0) file_.Close();
}

int TemporaryFile::Create(const SaveTarget& target, bool unnamed_first) {
  int failure = unnamed_first ? CreateUnnamed(target) : EOPNOTSUPP;
  if (failure != 0) failure = CreateNamed(target);
  if (failure != 0) return failure;
  if (target.exists && ::fchown(file_.fd(), target.owner, target.group) != 0) {
    // Another owner is kept only where the system allows it.
  }
  if (!mode_given_ && ::fchmod(file_.fd(), target.mode) != 0) return errno;
  return 0;
}

int TemporaryFile::Replace(const SaveTarget& target) {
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

int TemporaryFile::TakeFreeName(const std::string& path) {
  if (!Unnamed()) return EEXIST;
  const int failure = Link(path);
  if (failure == 0) unnamed_ = false;
  return failure;
}

int TemporaryFile::Adopt(const SaveTarget& target) {
  if (::fchown(file_.fd(), target.owner, target.group) != 0) {
    // Another owner is kept only where the system allows it.
  }
  return ::fchmod(file_.fd(), target.mode) == 0 ? 0 : errno;
}

int TemporaryFile::CreateUnnamed(const SaveTarget& target) {
  // /proc is looked at once: whether an unnamed file can later be given a name through it.
  static const bool proc_names = ::access("/proc/self/fd", F_OK) == 0;
  if (!proc_names) return EOPNOTSUPP;
  // A new file gets its permission bits at once, under the mask; one that replaces a file gets
  // that file's afterwards.
  // Open for reading too: a file whose name turns out to lead elsewhere is read back.
  const int fd = OpenRetrying(DirectoryPart(target.path), O_TMPFILE | O_RDWR | O_CLOEXEC,
                              target.exists ? 0600 : 0666);
  if (fd < 0) return errno;
  file_.Reset(fd);
  unnamed_ = true;
  mode_given_ = !target.exists;
  return 0;
}

int TemporaryFile::CreateNamed(const SaveTarget& target) {
  for (int tries = 0; tries < kClaimTries; ++tries) {
    int failure = 0;
    int fd = -1;
    const std::string name = ClaimTemporaryName(
        target.path,
        [&fd](const std::string& candidate) {
          fd = OpenRetrying(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
          return fd < 0 ? errno : 0;
        },
        failure);
    if (name.empty()) return failure;
    file_.Reset(fd);
    path_ = name;
    // Until the lock is taken, another save may take the new file for abandoned and remove it;
    // once it is held, the name still standing for the file means that no one did.
    if (::flock(fd, LOCK_EX) != 0) return errno;
    struct stat named {};
    struct stat opened {};
    if (::lstat(name.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      return 0;
    }
    file_.Close();
    path_.clear();
  }
  return EEXIST;
}

int TemporaryFile::Link(const std::string& name) {
  // The descriptor itself where the kernel lets its opener name the file so, else its /proc
  // path; which one works is found once.
  static std::atomic<bool> by_descriptor{true};
  const bool tried = by_descriptor.load(std::memory_order_relaxed);
  if (tried) {
    if (::linkat(file_.fd(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL) return errno;
  }
  const std::string proc_path = "/proc/self/fd/" + std::to_string(file_.fd());
  if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return errno;
  }
  // Refused by the descriptor but done through /proc: the kernel does not let its opener.
  if (tried) by_descriptor.store(false, std::memory_order_relaxed);
  return 0;
}

int TemporaryFile::LinkUnderTemporaryName(const std::string& target_path) {
  // Locked before it has a name, so that no other save can take it for abandoned.
  if (::flock(file_.fd(), LOCK_EX) != 0) return errno;
  int failure = 0;
  path_ = ClaimTemporaryName(
      target_path, [this](const std::string& candidate) { return Link(candidate); }, failure);
  return failure;
}

}  // namespace picture
