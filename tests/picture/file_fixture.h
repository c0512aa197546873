// Shared helpers of the picture file tests: a fresh working directory per test, small file
// utilities, and running a step in a child process (for other users and resource limits).
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/halts.h"
#include "picture/io_errors.h"
#include "picture/names.h"
#include "picture/reading.h"
#include "picture/safe_save.h"
#include "picture/testing/io_result.h"
#include "tests/support/files.h"
#include "tests/support/temporary_directory.h"

namespace picture::testing {

using Bytes = std::vector<std::uint8_t>;

// `size` bytes that differ from their neighbours, so that a mix-up of offsets shows.
inline Bytes Pattern(std::size_t size, std::uint8_t seed = 1) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

using zktest::ReadBytes;
using zktest::WriteFile;

inline mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The entries of a directory, sorted; shows a temporary file left behind.
inline std::vector<std::string> EntriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What inotify saw happen to the names of the directory during `step`: "create NAME",
// "write NAME", "move NAME" (renamed to NAME). Writes to a file that has no name yet are left
// out (the kernel shows them under a made-up "#inode" name that no one can open).
inline std::vector<std::string> DirectoryEventsOf(const std::function<void()>& step) {
  std::vector<std::string> events;
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watcher < 0) return {"no inotify"};
  ::inotify_add_watch(watcher, ".", IN_CREATE | IN_MODIFY | IN_MOVED_TO);
  step();
  alignas(inotify_event) char buffer[16384];
  const ssize_t length = ::read(watcher, buffer, sizeof buffer);
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    const std::string name = event->len > 0 ? event->name : "";
    if ((event->mask & IN_CREATE) != 0) events.push_back("create " + name);
    if ((event->mask & IN_MODIFY) != 0 && (name.empty() || name[0] != '#'))
      events.push_back("write " + name);
    if ((event->mask & IN_MOVED_TO) != 0) events.push_back("move " + name);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  ::close(watcher);
  return events;
}

// Runs a step and gives the halt it ended with, if any.
inline std::optional<console::IoHalt> HaltOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const console::IoHalt& halt) {
    return halt;
  }
  return std::nullopt;
}

inline int HaltNumberOf(const std::function<void()>& step) {
  const auto halt = HaltOf(step);
  return halt ? halt->number : 0;
}

inline constexpr uid_t kNobody = 65534;

// Runs `body` in a child process, as the user nobody when `as_nobody`, and gives its exit
// code: the body's result, or the number of the halt it ended with. -1 when the child did not
// end normally; the wait is bounded so that a stuck child cannot hang the test.
inline int RunInChild(const std::function<int()>& body, bool as_nobody = false) {
  std::fflush(nullptr);  // the body's own output is all the child writes
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (as_nobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(250);
    }
    int code = 0;
    try {
      code = body();
    } catch (const console::IoHalt& halt) {
      code = halt.number;
    } catch (...) {
      code = 251;
    }
    ::_exit(code);
  }
  if (pid < 0) return -1;
  int status = 0;
  for (int polls = 0; polls < 60000; ++polls) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(1000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Each test runs in a fresh, empty working directory, with no failure pending.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temporary_.Enter();
    TakeIoResult();
  }

  // Lets the user nobody into the test directory (which mkdtemp makes private).
  void OpenDirectoryToAll(mode_t mode = 0777) { ASSERT_EQ(::chmod(directory_.c_str(), mode), 0); }

  zktest::TemporaryDirectory temporary_;
  const std::string directory_ = temporary_.path().string();
};

}  // namespace picture::testing
