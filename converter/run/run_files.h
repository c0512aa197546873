// The files of one run, told apart by what they are on disk rather than by how their paths are
// spelt: `a/X.ans`, `a//X.ans` and `./a/X.ans` are one file. No picture of the run is replaced
// by an output, and no output by another. Refusal and Written may be called from several
// threads at once.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace converter {

// What a path named on disk when it was looked at, after its symbolic links.
struct FileStatus {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
};

// The status of each path; none where the path names nothing that can be looked at. Looked at
// once for a run, by RunFiles and by OutputsIndependent alike.
std::vector<std::optional<FileStatus>> StatusesOf(const std::vector<std::string>& paths);

class RunFiles {
 public:
  // Notes every picture of the run that existed when `inputs` (their statuses) were taken.
  explicit RunFiles(const std::vector<std::optional<FileStatus>>& inputs);

  // Why `path` must not be written: the picture it is converted from (`own`, its device and
  // inode), another picture of the run, or the output of another picture; nullopt when it may.
  std::optional<std::string> Refusal(const std::string& path, std::pair<dev_t, ino_t> own) const;

  // Notes the file that a successful write left at `path`.
  void Written(const std::string& path);

 private:
  using Identity = std::pair<dev_t, ino_t>;
  mutable std::mutex mutex_;  // for outputs_
  std::set<Identity> inputs_;
  std::set<Identity> outputs_;
};

}  // namespace converter
