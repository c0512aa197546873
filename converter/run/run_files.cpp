/*
 * Decides whether an output may take its path, and which earlier picture a later one has to wait
 * for. Note collects the identities of files read and written; Refusal compares what stands at an
 * output path with them by device and inode, so that another spelling of the path or a link hides
 * no match. Taken looks an input up among the places earlier pictures fill, then records the
 * picture's own output, and SettledBefore drops those records from the lowest index up. One mutex
 * guards the sets, the records and the remembered directories.
 */
#include "converter/run/run_files.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace converter {
namespace {

constexpr std::size_t kRememberedDirectories = 16;
// The low part of an inode number has to fit 16 bits, and a bitmap is made of whole 64-bit words;
// another value must keep both.
constexpr std::size_t kBlockBits = 65536;

// Ends the walk where links lead to each other in a circle.
constexpr int kMaxLinkHops = 40;

std::optional<Identity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

// Where a path leads once the symbolic link it names (and those that link leads to) is
// followed; the path itself where it names no link.
std::string FollowedPath(std::string path) {
  std::vector<char> buffer(PATH_MAX + 1);
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    // Fails for a name that is no link or is not there yet, which ends the walk: a target need not
    // exist to be found.
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length < 0) break;
    std::string link(buffer.data(), static_cast<std::size_t>(length));
    if (link.empty() || link.front() == '/') {
      path = std::move(link);
    } else {
      // A relative target counts from the link's own directory: "a/b" leading to "../c" becomes
      // "a/../c".
      const std::size_t slash = path.rfind('/');
      path.resize(slash == std::string::npos ? 0 : slash + 1);
      path += link;
    }
  }
  return path;
}

// Erases the entry of `key` if it still belongs to picture `index`.
template <typename Map, typename Key>
void EraseOf(Map& map, const Key& key, std::size_t index) {
  // If pictures 2 and 5 make the same place, the entry holds 5, and settling 2 must leave it.
  const auto found = map.find(key);
  if (found != map.end() && found->second == index) map.erase(found);
}

}  // namespace

std::optional<FileStatus> StatusOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  const bool link = S_ISLNK(info.st_mode);
  // Device, inode and mode now come from the target; a link that leads nowhere counts as no file.
  if (link && ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStatus{info.st_dev, info.st_ino, info.st_mode, link};
}

void IdentitySet::Insert(Identity identity) {
  const auto number = static_cast<std::uint64_t>(identity.second);
  // Inode 65600 falls in block 1 with low part 64, which in a bitmap is word 1, bit 0.
  Block& block = blocks_[{identity.first, number / kBlockBits}];
  const auto low = static_cast<std::uint16_t>(number % kBlockBits);
  if (!block.bits.empty()) {
    block.bits[low / 64] |= std::uint64_t{1} << (low % 64);
    return;
  }
  const auto at = std::lower_bound(block.sorted.begin(), block.sorted.end(), low);
  if (at != block.sorted.end() && *at == low) return;
  block.sorted.insert(at, low);
  // The list turns into a bitmap for good; from then on `bits` not being empty tells Insert and
  // Contains which form holds.
  if (block.sorted.size() > kListed) {
    block.bits.assign(kBlockBits / 64, 0);
    for (const std::uint16_t listed : block.sorted) {
      block.bits[listed / 64] |= std::uint64_t{1} << (listed % 64);
    }
    block.sorted = {};
  }
}

bool IdentitySet::Contains(Identity identity) const {
  const auto number = static_cast<std::uint64_t>(identity.second);
  const auto found = blocks_.find({identity.first, number / kBlockBits});
  if (found == blocks_.end()) return false;
  const Block& block = found->second;
  const auto low = static_cast<std::uint16_t>(number % kBlockBits);
  if (!block.bits.empty()) return (block.bits[low / 64] >> (low % 64) & 1) != 0;
  return std::binary_search(block.sorted.begin(), block.sorted.end(), low);
}

std::vector<std::optional<FileStatus>> StatusesOf(const std::vector<std::string>& paths) {
  std::vector<std::optional<FileStatus>> statuses;
  statuses.reserve(paths.size());
  for (const std::string& path : paths) statuses.push_back(StatusOf(path));
  return statuses;
}

RunFiles::RunFiles(const std::vector<std::string>& operands) : operands_(operands) {}

void RunFiles::Note(std::vector<Identity>& read, std::vector<Identity>& written) {
  if (read.empty() && written.empty()) return;
  const std::lock_guard<std::mutex> hold(mutex_);
  for (const Identity& identity : read) inputs_.Insert(identity);
  for (const Identity& identity : written) outputs_.Insert(identity);
  read.clear();
  written.clear();
}

std::optional<std::string> RunFiles::Refusal(const std::string& path, Identity own) {
  // A new file cannot be any of them: each output written before exists by now.
  const auto identity = IdentityOf(path);
  if (!identity) return std::nullopt;
  if (*identity == own) return "is the picture itself; not overwritten";
  const std::lock_guard<std::mutex> hold(mutex_);
  // Operands are looked up once, at the first output path that holds a file other than the picture
  // itself.
  if (!operands_noted_) {
    // Only a replacement could have changed them, and this is the first.
    for (const std::optional<FileStatus>& operand : StatusesOf(operands_)) {
      if (operand && !S_ISDIR(operand->mode)) inputs_.Insert({operand->device, operand->inode});
    }
    operands_noted_ = true;
  }
  if (inputs_.Contains(*identity)) return "is a picture of this run; not overwritten";
  if (outputs_.Contains(*identity)) {
    return "already written by another picture of this run; not overwritten";
  }
  return std::nullopt;
}

// Needs mutex_ held, as it changes directories_. With the directory taken by identity, "a/x" and
// "./a/x" are one place even before x exists.
std::optional<Place> RunFiles::PlaceOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto found = std::find_if(directories_.begin(), directories_.end(),
                            [&](const auto& known) { return known.first == directory; });
  if (found == directories_.end()) {
    // A directory not there yet is looked at again next time: the run may make it.
    const std::optional<Identity> identity = IdentityOf(directory);
    if (!identity) return std::nullopt;
    // The directory remembered longest goes, however often it was used.
    if (directories_.size() >= kRememberedDirectories) directories_.erase(directories_.begin());
    directories_.emplace_back(directory, *identity);
    found = directories_.end() - 1;
  }
  return Place{found->second.first, found->second.second, std::move(name)};
}

RunFiles::Dependence RunFiles::Taken(std::size_t index, const std::string& input, bool may_be_link,
                                     const std::string& output) {
  const std::lock_guard<std::mutex> hold(mutex_);
  Dependence dependence;
  // The latest of the pictures it depends on: those before that one have their names by then.
  const auto after = [&](const std::string& path) {
    if (const std::optional<Place> place = PlaceOf(path)) {
      if (const auto found = making_.find(*place); found != making_.end()) {
        dependence.read_after = std::max(dependence.read_after.value_or(0), found->second);
      }
    }
  };
  // Looked up before the picture's own output is recorded below; otherwise a picture writing to
  // its input's place would depend on itself.
  if (!making_.empty()) {
    after(input);
    if (may_be_link) {
      // Both the link's own name and the place it leads to may be filled by an earlier picture.
      if (const std::string followed = FollowedPath(input); followed != input) after(followed);
    }
  }
  std::optional<Place> place = PlaceOf(output);
  if (place) {
    making_[*place] = index;
    made_by_.emplace(index, std::move(*place));
  }
  return dependence;
}

void RunFiles::SettledBefore(std::size_t end) {
  const std::lock_guard<std::mutex> hold(mutex_);
  while (!made_by_.empty() && made_by_.begin()->first < end) {
    // `place` refers into the front entry, so that entry is erased last.
    const auto& [index, place] = *made_by_.begin();
    EraseOf(making_, place, index);
    made_by_.erase(made_by_.begin());
  }
}

}  // namespace converter
