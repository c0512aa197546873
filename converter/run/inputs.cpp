#include "converter/run/inputs.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace converter {
namespace {

// An input that stands for what went wrong in finding inputs.
InputItem FailedItem(std::string failure) {
  InputItem item;
  item.failure = std::move(failure);
  return item;
}

}  // namespace

// A directory being walked: its entries not yet read, then the directories in it not yet walked
// (read first, walked after its files, so that a directory's files come together).
struct InputSource::Directory {
  std::string path;
  std::string below_path;  // its path below the directory named, a slash after each part
  DIR* entries = nullptr;
  std::vector<std::string> below;
  std::size_t next_below = 0;
  bool named = false;      // named as an input itself, not found below one
  std::size_t inputs = 0;  // the inputs found in it and below it (for a named one)

  Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory() {
    if (entries != nullptr) ::closedir(entries);
  }

  std::string PathOf(std::string_view name) const {
    std::string joined = path;
    if (joined.empty() || joined.back() != '/') joined += '/';
    return joined.append(name);
  }
};

// The list of names of --files0-from, read a piece at a time.
class InputSource::List {
 public:
  explicit List(std::string name) : name_(std::move(name)) {}
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() {
    if (fd_ > STDIN_FILENO) ::close(fd_);
  }

  // The next name; false at the end of the list. A name that cannot be used (an empty one, one
  // longer than any path) gives a failure instead, and so does a list that cannot be read.
  bool Next(std::string& name, std::string& failure) {
    if (done_) return false;
    if (fd_ < 0 && !Open(failure)) return true;
    name.clear();
    bool too_long = false;
    for (;;) {
      if (at_ == filled_ && !Fill(failure)) {
        if (!failure.empty()) return true;
        done_ = true;
        if (name.empty() && !too_long) return false;  // no name after the last NUL
        break;
      }
      const char* start = buffer_.data() + at_;
      const auto* end = static_cast<const char*>(std::memchr(start, '\0', filled_ - at_));
      const std::size_t length =
          end != nullptr ? static_cast<std::size_t>(end - start) : filled_ - at_;
      if (name.size() + length > PATH_MAX) {
        too_long = true;
      } else {
        name.append(start, length);
      }
      at_ += length;
      if (end != nullptr) {
        ++at_;
        break;
      }
    }
    ++count_;
    if (too_long) {
      failure = Place() + std::strerror(ENAMETOOLONG);
    } else if (name.empty()) {
      failure = Place() + "invalid zero-length file name";
    }
    return true;
  }

 private:
  // "LIST:N: " for the name read last.
  std::string Place() const { return name_ + ":" + std::to_string(count_) + ": "; }

  bool Open(std::string& failure) {
    if (name_ == "-") {
      fd_ = STDIN_FILENO;
      return true;
    }
    do {
      fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) return true;
    failure = "cannot open '" + name_ + "' for reading: " + std::strerror(errno);
    done_ = true;
    return false;
  }

  // Reads the next piece of the list; false at its end or on a failure (then set).
  bool Fill(std::string& failure) {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        failure = name_ + ": " + std::strerror(errno);
        done_ = true;
        return false;
      }
      at_ = 0;
      filled_ = static_cast<std::size_t>(got);
      return got > 0;
    }
  }

  static constexpr std::size_t kPiece = 64 * 1024;
  std::string name_;
  int fd_ = -1;
  std::vector<char> buffer_ = std::vector<char>(kPiece);
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  std::size_t count_ = 0;
  bool done_ = false;
};

InputSource::InputSource(InputSources sources) : sources_(std::move(sources)) {
  if (!sources_.list.empty()) {
    list_ = std::make_unique<List>(sources_.list);
    return;
  }
  if (!sources_.counted) return;
  for (std::size_t operand = 0; operand < sources_.operands.size(); ++operand) {
    if (sources_.is_directory(sources_.operands[operand], operand)) return;
  }
  known_count_ = sources_.operands.size();
}

InputSource::~InputSource() = default;

bool InputSource::NextName(std::string& name, std::optional<std::size_t>& operand,
                           std::string& failure) {
  if (list_) {
    operand.reset();
    return list_->Next(name, failure);
  }
  if (next_operand_ >= sources_.operands.size()) return false;
  operand = next_operand_;
  name = sources_.operands[next_operand_++];
  return true;
}

std::string InputSource::Enter(const std::string& path, bool named) {
  int fd = -1;
  const int below_flags = named ? 0 : O_NOFOLLOW;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | below_flags);
  } while (fd < 0 && errno == EINTR);
  DIR* entries = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (entries == nullptr) {
    const int failure = errno;
    if (fd >= 0) ::close(fd);
    return path + ": " + std::strerror(failure);
  }
  auto directory = std::make_unique<Directory>();
  directory->path = path;
  directory->entries = entries;
  directory->named = named;
  walk_.push_back(std::move(directory));
  return "";
}

bool InputSource::NextInDirectories(InputItem& item) {
  while (!walk_.empty()) {
    Directory& directory = *walk_.back();
    if (directory.entries != nullptr) {
      errno = 0;
      const dirent* entry = ::readdir(directory.entries);
      if (entry == nullptr) {
        const int failure = errno;
        ::closedir(directory.entries);
        directory.entries = nullptr;
        if (failure != 0) {
          item = FailedItem(directory.path + ": " + std::strerror(failure));
          return true;
        }
        continue;
      }
      // Hidden names are left out, as the shell's * leaves them: dot files, and the
      // temporary files of saves.
      if (entry->d_name[0] == '.') continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(::dirfd(directory.entries), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
          type = S_ISDIR(info.st_mode) ? DT_DIR : (S_ISLNK(info.st_mode) ? DT_LNK : DT_REG);
        }
      }
      if (type == DT_DIR) {
        if (sources_.recursive) directory.below.emplace_back(entry->d_name);
        continue;
      }
      if (!sources_.takes(entry->d_name)) continue;
      for (auto& walked : walk_) ++walked->inputs;
      item = {directory.PathOf(entry->d_name), "", type == DT_LNK || type == DT_UNKNOWN,
              directory.below_path};
      return true;
    }
    if (directory.next_below < directory.below.size()) {
      const std::string& name = directory.below[directory.next_below++];
      const std::string path = directory.PathOf(name);
      std::string below = directory.below_path + name + "/";
      if (std::string failure = Enter(path, false); !failure.empty()) {
        item = FailedItem(std::move(failure));
        return true;
      }
      walk_.back()->below_path = std::move(below);
      continue;
    }
    const bool empty_named = directory.named && directory.inputs == 0;
    const std::string path = directory.path;
    walk_.pop_back();
    if (empty_named) {
      item = FailedItem(path + ": no pictures in this directory");
      return true;
    }
  }
  return false;
}

bool InputSource::Next(InputItem& item) {
  for (;;) {
    if (NextInDirectories(item)) return true;
    std::string name;
    std::optional<std::size_t> operand;
    std::string failure;
    if (!NextName(name, operand, failure)) return false;
    if (!failure.empty()) {
      item = FailedItem(std::move(failure));
      return true;
    }
    if (!sources_.is_directory(name, operand.value_or(sources_.operands.size()))) {
      const bool may_be_link =
          !operand || !sources_.operand_may_be_link || sources_.operand_may_be_link(*operand);
      item = {std::move(name), "", may_be_link, ""};
      return true;
    }
    if (std::string entered = Enter(name, true); !entered.empty()) {
      item = FailedItem(std::move(entered));
      return true;
    }
  }
}

}  // namespace converter
