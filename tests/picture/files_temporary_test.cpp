// Picture files: the temporary file of a save, what a killed save leaves, and the removal of
// what killed saves left.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "picture/testing/saves.h"
#include "tests/picture/file_fixture.h"
#include "tests/support/case_names.h"

namespace picture::testing {
namespace {

// A pid that belonged to a process which has ended and been waited for.
pid_t EndedPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::string TemporaryName(pid_t pid, const char* suffix = "aB3dE9") {
  return ".zk-save-" + std::to_string(pid) + "-" + suffix;
}

bool UnnamedFilesWork() {
  const int fd = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return ::access("/proc/self/fd", F_OK) == 0;
}

// What inotify saw happen to the names of the directory during `step`: "create NAME",
// "write NAME", "move NAME" (renamed to NAME). Writes to a file that has no name yet are left
// out (the kernel shows them under a made-up "#inode" name that no one can open).
std::vector<std::string> DirectoryEventsOf(const std::function<void()>& step) {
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

using SaveTemporary = FileTest;

// The new file of a save made unnamed where the file system offers that, or named from the start.
NewFile NewFileOf(bool unnamed) {
  return unnamed ? NewFile::kUnnamedWhereOffered : NewFile::kNamed;
}

TEST_F(SaveTemporary, UnnamedFileIsWrittenBeforeItHasAName) {
  if (!UnnamedFilesWork()) GTEST_SKIP() << "this file system has no unnamed files";
  const Bytes grid = Pattern(2000, 3);
  EXPECT_EQ(DirectoryEventsOf([&] { WritePictureFile("NEU.ZKR", grid.data(), grid.size()); }),
            std::vector<std::string>{"create NEU.ZKR"})
      << "a free name is taken by the complete file";

  const auto events =
      DirectoryEventsOf([&] { WritePictureFile("NEU.ZKR", grid.data(), grid.size()); });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].rfind("create .zk-save-" + std::to_string(::getpid()) + "-", 0), 0u)
      << events[0];
  EXPECT_EQ(events[1], "move NEU.ZKR") << "a taken name is replaced by a rename";
  EXPECT_EQ(ReadBytes("NEU.ZKR"), grid);
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"NEU.ZKR"});
}

TEST_F(SaveTemporary, NamedFileCarriesTheWritersPid) {
  const Bytes grid = Pattern(2000, 3);
  const auto events = DirectoryEventsOf(
      [&] { WritePictureFileWith(NewFile::kNamed, "NEU.ZKR", grid.data(), grid.size()); });
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().rfind("create .zk-save-" + std::to_string(::getpid()) + "-", 0), 0u)
      << events.front();
  EXPECT_EQ(events.back(), "move NEU.ZKR");
  EXPECT_EQ(ReadBytes("NEU.ZKR"), grid);
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"NEU.ZKR"});
}

TEST_F(SaveTemporary, SaveRemovesOnlyTheFilesOfWritersThatAreGone) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  const pid_t ended = EndedPid();
  const std::string stale = TemporaryName(ended);
  WriteFile(stale, Pattern(2000, 1));
  WriteFile("sub/" + TemporaryName(ended, "Zz0000"), Pattern(2000, 1));
  const std::string empty_stale = TemporaryName(ended, "000000");
  WriteFile(empty_stale, Bytes{});
  ASSERT_EQ(::chmod(empty_stale.c_str(), 0200), 0);  // write-only, as a picture may be

  // Kept: a writer that runs (the parent of this test), one that holds its lock, names of other
  // forms, and entries that are no plain files.
  const std::string running = TemporaryName(::getppid());
  const std::string locked = TemporaryName(ended, "LoCk3d");
  const std::vector<std::string> other_forms = {
      ".zk-save-AbC123",           ".zk-save-0-abcdef",
      TemporaryName(ended, "abc"), TemporaryName(ended, "ab-def"),
      ".zk-save--abcdef",          "zk-save-" + std::to_string(ended) + "-abcdef"};
  for (const std::string& name : other_forms) WriteFile(name, Pattern(10));
  WriteFile(running, Pattern(10));
  WriteFile(locked, Pattern(10));
  const int lock = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const std::string directory = TemporaryName(ended, "D1rect");
  const std::string link = TemporaryName(ended, "L1nked");
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  ASSERT_EQ(::symlink("BILD.ZKR", link.c_str()), 0);

  const Bytes grid = Pattern(2000, 2);
  WritePictureFile("BILD.ZKR", grid.data(), grid.size());
  ::close(lock);

  std::vector<std::string> kept = other_forms;
  kept.insert(kept.end(), {running, locked, directory, link, "BILD.ZKR", "sub"});
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(EntriesOf("."), kept);
  EXPECT_EQ(EntriesOf("sub").size(), 1u) << "only the directory of the save is cleaned";

  WritePictureFile("sub/X.ZKR", grid.data(), grid.size());
  EXPECT_EQ(EntriesOf("sub"), std::vector<std::string>{"X.ZKR"});
  WritePictureFile("BILD.ZKR", grid.data(), grid.size());
  EXPECT_EQ(EntriesOf(".").size(), kept.size() - 1) << "the lock is free now";
}

// A process that saves one of two pictures after the other, again and again, until it is
// killed at a random moment; the file is then one of the two, and no save leaves a file of its
// own once the next one has run.
struct KillCase {
  const char* name;
  bool unnamed;
  friend void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }
};

class KilledSave : public SaveTemporary, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledSave, LeavesTheFileWholeAndNothingAfterTheNextSave) {
  if (GetParam().unnamed && !UnnamedFilesWork()) GTEST_SKIP() << "no unnamed files here";
  constexpr int kKills = 20;
  const Bytes first = Pattern(4000, 1);
  const Bytes second = Pattern(2000, 2);
  WriteFile("K.ZKR", first);
  std::mt19937 random(20240521);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  int whole = 0;
  int left_behind = 0;
  // A saver killed before its first save has cleaned up leaves the file of the one before it.
  std::vector<std::string> killed_prefixes;
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const NewFile new_file = NewFileOf(GetParam().unnamed);
      try {
        for (bool even = true;; even = !even) {
          const Bytes& grid = even ? second : first;
          WritePictureFileWith(new_file, "K.ZKR", grid.data(), grid.size());
        }
      } catch (...) {
        ::_exit(1);
      }
    }
    ASSERT_GT(pid, 0);
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself";
    killed_prefixes.push_back(".zk-save-" + std::to_string(pid) + "-");
    const Bytes now = ReadBytes("K.ZKR");
    EXPECT_TRUE(now == first || now == second) << "after kill " << kill << ": " << now.size();
    if (now == first || now == second) ++whole;
    for (const std::string& name : EntriesOf(".")) {
      if (name == "K.ZKR") continue;
      ++left_behind;
      EXPECT_TRUE(std::any_of(killed_prefixes.begin(), killed_prefixes.end(),
                              [&](const std::string& prefix) { return name.starts_with(prefix); }))
          << name << " is no temporary file of a killed save";
    }
  }
  std::printf("%d kills during saves: file whole %d times, %d temporary files left by a kill\n",
              kKills, whole, left_behind);
  const Bytes grid = Pattern(2000, 3);
  WritePictureFile("K.ZKR", grid.data(), grid.size());
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"K.ZKR"});
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, KilledSave,
                         ::testing::Values(KillCase{"Unnamed", true}, KillCase{"Named", false}),
                         zktest::PrintedName());

// Whether the file system makes an unnamed file in the current directory, which has been
// removed: tmpfs does, disk file systems refuse.
bool MakesUnnamedFileInRemovedDirectory() {
  const int fd = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A save after the current directory was removed: the directory is missing, not the file. The
// step that finds it missing is the creation of the file, or, where the file system makes an
// unnamed file there all the same, the replacement, when the file is to take its name.
TEST_F(SaveTemporary, RemovedCurrentDirectoryIsAMissingPath) {
  ASSERT_EQ(::mkdir("gone", 0755), 0);
  ASSERT_EQ(::chdir("gone"), 0);
  ASSERT_EQ(::rmdir((directory_ + "/gone").c_str()), 0);
  const Bytes grid = Pattern(2000);
  for (const bool unnamed : {true, false}) {
    const std::uint16_t step = unnamed && MakesUnnamedFileInRemovedDirectory() ? 0x0050 : 0x0040;
    const auto halt = HaltOf(
        [&] { WritePictureFileWith(NewFileOf(unnamed), "X.ZKR", grid.data(), grid.size()); });
    ASSERT_TRUE(halt);
    EXPECT_EQ(halt->report, RuntimeErrorReport(3, 0x0001, step)) << (unnamed ? "unnamed" : "named");
  }
  EXPECT_FALSE(FileExists("X.ZKR"));
  EXPECT_EQ(HaltNumberOf([] { QueryFileSize("X.ZKR"); }), 3);
  ASSERT_EQ(::chdir(directory_.c_str()), 0);
  EXPECT_TRUE(EntriesOf(".").empty());
}

}  // namespace
}  // namespace picture::testing
