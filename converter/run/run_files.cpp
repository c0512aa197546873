#include "converter/run/run_files.h"

#include <sys/stat.h>

namespace converter {
namespace {

// What a path names, after its symbolic links, if it exists.
std::optional<FileStatus> StatusOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStatus{info.st_dev, info.st_ino, info.st_mode};
}

// The device and inode of the file a path names, after its symbolic links, if it exists.
std::optional<std::pair<dev_t, ino_t>> IdentityOf(const std::string& path) {
  const std::optional<FileStatus> status = StatusOf(path);
  if (!status) return std::nullopt;
  return std::pair{status->device, status->inode};
}

}  // namespace

std::vector<std::optional<FileStatus>> StatusesOf(const std::vector<std::string>& paths) {
  std::vector<std::optional<FileStatus>> statuses;
  statuses.reserve(paths.size());
  for (const std::string& path : paths) statuses.push_back(StatusOf(path));
  return statuses;
}

RunFiles::RunFiles(const std::vector<std::optional<FileStatus>>& inputs) {
  for (const std::optional<FileStatus>& input : inputs) {
    if (input) inputs_.insert({input->device, input->inode});
  }
}

std::optional<std::string> RunFiles::Refusal(const std::string& path,
                                             std::pair<dev_t, ino_t> own) const {
  // A new file cannot be any of them: each output written before exists by now.
  const auto identity = IdentityOf(path);
  if (!identity) return std::nullopt;
  if (*identity == own) return "is the picture itself; not overwritten";
  if (inputs_.contains(*identity)) return "is a picture of this run; not overwritten";
  const std::lock_guard<std::mutex> hold(mutex_);
  if (outputs_.contains(*identity)) {
    return "already written by another picture of this run; not overwritten";
  }
  return std::nullopt;
}

void RunFiles::Written(const std::string& path) {
  if (const auto identity = IdentityOf(path)) {
    const std::lock_guard<std::mutex> hold(mutex_);
    outputs_.insert(*identity);
  }
}

}  // namespace converter
