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
  mode_t mode = 0;  // the permission bits of the file replaced, or of a new file under the mask
  uid_t owner = 0;
  gid_t group = 0;
};

// The process's file mode mask. Reading it means setting it for a moment, and a file another
// thread creates meanwhile would get no mask, so it is read only while no other thread creates
// files: once before a FileReplacer's threads start, or at a save of a program that saves from
// one thread.
mode_t CurrentUmask();

// The temporary names of a save to `target_path`, which every save to the same name can derive:
// ".zk-save-SLOT-NAME" beside it (SLOT 0 to kTemporarySlots - 1, NAME the target's file name,
// or "#" and a hash of it where the whole would be too long for a file name). A save takes the
// first slot that is free or whose writer is gone.
inline constexpr int kTemporarySlots = 64;
std::string TemporaryName(const std::string& target_path, int slot);

// Removes the temporary files that killed saves to `target_path` left: those of its slots from
// the first on, up to the first slot that is free, whose writers are gone (their locks are
// free). Looks only at these names, never through the directory: a save costs the same in a
// directory of any size. Never fails: what cannot be looked at or removed stays.
void RemoveAbandonedTemporaries(const std::string& target_path);

// The new file of a save, beside the file it replaces. While it has a name of its own it is
// locked, and removed again unless it took the target's name.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Creates the file with the target's permission bits: unnamed where the file system allows
  // and `unnamed_first`, else under a temporary name; gives 0 or an errno value.
  int Create(const SaveTarget& target, bool unnamed_first);

  // Creates the file unnamed, with the permission bits of a new file under the mask, where the
  // file system allows; gives 0 or an errno value (EOPNOTSUPP where it makes no unnamed files).
  int CreateUnnamedNew(const SaveTarget& target) { return CreateUnnamed(target); }

  // The descriptor that writes the file and holds it (and its lock) until Close.
  int fd() const { return file_.fd(); }

  // Gives the file the target's name: an unnamed file takes a free name at once, otherwise the
  // file is renamed over it. Afterwards it is no longer removed.
  int Replace(const SaveTarget& target);

  // Gives an unnamed file the name `path` if no file has it; gives 0, EEXIST when the name is
  // taken (the file stays unnamed), or another errno value.
  int TakeFreeName(const std::string& path);

  // Gives the file the owner and the permission bits of the file it is to replace, for a file
  // made before that one was known to exist; gives 0 or an errno value.
  int Adopt(const SaveTarget& target);

  // Whether the file has no name yet (and none of its own: it vanishes when closed).
  bool Unnamed() const { return unnamed_ && path_.empty(); }

  // Closes the file, once its bytes are flushed and it has its name; gives 0 or an errno value.
  int Close() { return file_.Close(); }

 private:
  // An unnamed file in the target's directory, usable only when it can later be given a name
  // through /proc; locked only once it is to have a temporary name. Gives 0 or an errno value.
  int CreateUnnamed(const SaveTarget& target);

  // A file under a free temporary name of the target, locked before anyone can take it for
  // abandoned; gives 0 or an errno value.
  int CreateNamed(const SaveTarget& target);

  // Gives the unnamed file a name; gives 0 or an errno value (EEXIST when the name is taken).
  int Link(const std::string& name);

  // Gives the unnamed file a free temporary name of the target.
  int LinkUnderTemporaryName(const std::string& target_path);

  FileHandle file_;
  std::string path_;  // the file's temporary name while it has one
  bool unnamed_ = false;
  bool mode_given_ = false;  // made with its permission bits
};

}  // namespace picture
