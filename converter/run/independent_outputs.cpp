#include "converter/run/independent_outputs.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace converter {
namespace {

// A place for a file: its directory's identity and the name in it.
using Place = std::tuple<dev_t, ino_t, std::string>;
// A file's identity.
using Identity = std::pair<dev_t, ino_t>;

// The places that paths name, each directory looked at once.
class PlaceFinder {
 public:
  // The place a path names, when its directory exists.
  std::optional<Place> PlaceOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto found = directories_.find(directory);
    if (found == directories_.end()) {
      struct stat info {};
      std::optional<Identity> identity;
      if (::stat(directory.c_str(), &info) == 0) identity = Identity{info.st_dev, info.st_ino};
      found = directories_.emplace(directory, identity).first;
    }
    if (!found->second) return std::nullopt;
    return Place{found->second->first, found->second->second, name};
  }

 private:
  std::map<std::string, std::optional<Identity>> directories_;
};

}  // namespace

bool OutputsIndependent(const std::vector<std::string>& inputs,
                        const std::vector<std::optional<FileStatus>>& statuses,
                        const std::vector<std::string>& outputs) {
  PlaceFinder finder;
  std::set<Place> taken;
  std::set<Identity> files;
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    if (const std::optional<FileStatus>& status = statuses[index]) {
      if (!S_ISREG(status->mode)) return false;
      files.insert({status->device, status->inode});
    }
    if (const std::optional<Place> place = finder.PlaceOf(inputs[index])) taken.insert(*place);
  }
  std::set<std::string> names;
  for (const std::string& output : outputs) {
    if (!names.insert(output).second) return false;
    if (const std::optional<Place> place = finder.PlaceOf(output)) {
      if (!taken.insert(*place).second) return false;
    }
    struct stat info {};
    if (::lstat(output.c_str(), &info) == 0) {
      if (S_ISLNK(info.st_mode)) return false;
      if (!files.insert({info.st_dev, info.st_ino}).second) return false;
    }
  }
  return true;
}

}  // namespace converter
