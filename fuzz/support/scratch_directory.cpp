/*
 * Gives a fuzzing process one scratch directory that is emptied and entered for each run. Enter
 * comes first, then Write, since entering deletes what is there; Files has to be called before the
 * next Enter.
 */
#include "fuzz/support/scratch_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/support/require.h"
#include "tests/support/files.h"

namespace fuzz {

namespace {

// /dev/shm when it may be written, else the usual temporary directory.
std::string ScratchParent() {
  if (::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path().string();
}

}  // namespace

ScratchDirectory& ScratchDirectory::Get() {
  // Created on the first call, which must happen in the start directory because Leave returns to
  // the one current then.
  static ScratchDirectory directory;
  return directory;
}

ScratchDirectory::ScratchDirectory()
    : directory_(ScratchParent()),
      path_(directory_.path().string()),
      start_(std::filesystem::current_path().string()) {
  ::setenv("HOME", path_.c_str(), 1);
}

void ScratchDirectory::Enter() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    std::filesystem::remove_all(entry.path(), error);
  }
  Require(::chdir(path_.c_str()) == 0, "the scratch directory can be entered");
}

void ScratchDirectory::Leave() {
  Require(::chdir(start_.c_str()) == 0, "the start directory can be entered again");
}

void ScratchDirectory::Write(const std::string& name, const std::string& bytes) {
  zktest::WriteFile(directory_ / name, bytes);
}

std::map<std::string, std::string> ScratchDirectory::Files() const {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    // An unreadable file appears as empty.
    files[entry.path().filename().string()] = zktest::ReadFile(entry.path()).value_or("");
  }
  return files;
}

// Call this before entering the scratch directory, which would otherwise become the prefix and
// lose the artifacts at the next clearing.
void KeepArtifactsInStartDirectory(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    // A prefix given by the user wins.
    if (std::string_view((*argv)[i]).rfind("-artifact_prefix=", 0) == 0) return;
  }
  // Static, because argv keeps pointing into both objects after the return.
  static std::string flag = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
  static std::vector<char*> arguments;
  arguments.assign(*argv, *argv + *argc);
  arguments.push_back(flag.data());
  // The closing null is not counted in argc.
  arguments.push_back(nullptr);
  *argc += 1;
  *argv = arguments.data();
}

}  // namespace fuzz
