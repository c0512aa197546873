// Temporary files of saves.
//
// The temporary file is unnamed where the file system offers that (O_TMPFILE): a save that is
// killed leaves nothing behind. It gets a name only when it is complete: the picture's own name
// at once when that is free, otherwise a temporary name for the moment of the rename. Elsewhere
// it is created under a temporary name from the start. A temporary name is
// ".zk-save-PID-XXXXXX", PID being the writer's process, and the writer holds an flock on the
// file for as long as the name exists. Each save first removes the temporary files of this form
// in its directory whose writer is gone: no such process exists, and the lock is free.
#include "picture/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cctype>
#include <csignal>

#include "picture/names.h"

namespace picture {

namespace {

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

}  // namespace

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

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

TemporaryFile::~TemporaryFile() {
  if (file_.fd() >= 0) file_.Close();
  if (!path_.empty()) ::unlink(path_.c_str());
}

int TemporaryFile::Create(const SaveTarget& target, bool unnamed_first) {
  int failure = unnamed_first ? CreateUnnamed(target) : EOPNOTSUPP;
  if (failure != 0) failure = CreateNamed(target);
  if (failure != 0) return failure;
  if (target.exists && ::fchown(file_.fd(), target.owner, target.group) != 0) {
    // Another owner is kept only where the system allows it.
  }
  if (::fchmod(file_.fd(), target.mode) != 0) return errno;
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

int TemporaryFile::CreateUnnamed(const SaveTarget& target) {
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

int TemporaryFile::CreateNamed(const SaveTarget& target) {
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

bool TemporaryFile::Duplicate() {
  const int fd = ::fcntl(file_.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  lock_.Reset(fd);
  return true;
}

int TemporaryFile::Link(const std::string& name) {
  if (::linkat(AT_FDCWD, ProcPath().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return errno;
  }
  return 0;
}

int TemporaryFile::LinkUnderTemporaryName(const std::string& target_path) {
  constexpr int kTries = 100;
  int failure = EEXIST;
  for (int tries = 0; tries < kTries && failure == EEXIST; ++tries) {
    const std::string name = TemporaryNameStem(target_path) + RandomSuffix();
    failure = Link(name);
    if (failure == 0) path_ = name;
  }
  return failure;
}

}  // namespace picture
