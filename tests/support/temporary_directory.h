// A fresh directory of a test's own, removed with everything in it when the test ends: the one
// place the tests make their scratch directories.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zktest {

class TemporaryDirectory {
 public:
  // Made under `parent`, the system's temporary directory unless given; throws when it cannot be
  // made.
  explicit TemporaryDirectory(
      const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / "zk-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary directory under " + parent.string());
    }
    path_ = pattern;
  }

  // Goes back to the previous working directory if it was entered, then removes the directory,
  // also where a test took permissions away.
  ~TemporaryDirectory() {
    Leave();
    std::error_code ignored;
    GiveBackOwnerPermissions(path_);
    std::filesystem::remove_all(path_, ignored);
  }

  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Makes it the working directory until Leave or the end.
  void Enter() {
    if (previous_.empty()) previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  void Leave() {
    if (previous_.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    previous_.clear();
  }

 private:
  // Read, write and search for the owner on the directory and everything below it, so that it can
  // be removed; links are left alone (their targets may lie outside).
  static void GiveBackOwnerPermissions(const std::filesystem::path& top) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto entry = fs::recursive_directory_iterator(top, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
      if (entry->is_symlink(ignored)) continue;
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }

  std::filesystem::path path_;
  std::filesystem::path previous_;  // empty unless entered
};

}  // namespace zktest
