// The new file of a save and the temporary names that killed saves may leave behind. For the
// picture layer's own files only.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "picture/file_steps.h"

namespace picture {

// Where a save goes: the file that the name (after its links) stands for.
struct SaveTarget {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// The process's file mode mask. Reading it means setting it for a moment, so two threads must not
// read it at once: one would find the other's 0.
mode_t CurrentUmask();

// Removes the temporary files that killed saves left in a directory. Never fails: what cannot be
// looked at or removed stays.
void RemoveAbandonedTemporaries(const std::string& directory_path);

std::string TemporaryNameStem(const std::string& target_path);

// Six letters and digits for a temporary name, from the kernel's random source where it gives
// them, else from the clock and a counter.
std::string RandomSuffix();

// Whether saves try an unnamed temporary file first (UseUnnamedTemporaryFiles).
extern bool UnnamedFilesWanted;

// The new file of a save, beside the file it replaces. While it has a name of its own it is
// locked, and removed again unless it took the target's name.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Creates the file, unnamed where the file system allows, with the permission bits of the file
  // it replaces (or those of a new file); gives 0 or an errno value.
  int Create(const SaveTarget& target);

  int fd() const { return file_.fd(); }
  // Closes the descriptor that wrote the file; the lock stays until the save ends.
  int Close() { return file_.Close(); }

  // Gives the file the target's name: an unnamed file takes a free name at once, otherwise the
  // file is renamed over it. Afterwards it is no longer removed.
  int Replace(const SaveTarget& target);

 private:
  // An unnamed file in the target's directory, usable only when it can later be given a name
  // through /proc; gives 0 or an errno value.
  int CreateUnnamed(const SaveTarget& target);

  // A file under a temporary name of this writer, locked at once; gives 0 or an errno value.
  int CreateNamed(const SaveTarget& target);

  // A second descriptor of the file, which keeps it (and its lock) after the writing one is
  // closed.
  bool Duplicate();

  std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(lock_.fd()); }

  // Gives the unnamed file a name; gives 0 or an errno value (EEXIST when the name is taken).
  int Link(const std::string& name);

  // Gives the unnamed file a temporary name of this writer beside the target.
  int LinkUnderTemporaryName(const std::string& target_path);

  FileHandle file_;
  FileHandle lock_;   // a second descriptor that holds the file and its lock until the end
  std::string path_;  // the file's temporary name while it has one
  bool unnamed_ = false;
};

}  // namespace picture
