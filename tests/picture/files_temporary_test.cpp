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

#include "picture/temporary_files.h"
#include "picture/testing/saves.h"
#include "tests/picture/file_fixture.h"
#include "tests/support/case_names.h"

namespace picture::testing {
namespace {

// The temporary name of a save to `target` in its slot.
std::string SlotName(int slot, const std::string& target) {
  return ".zk-save-" + std::to_string(slot) + "-" + target;
}

bool UnnamedFilesWork() {
  const int fd = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return ::access("/proc/self/fd", F_OK) == 0;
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
  EXPECT_EQ(events, (std::vector<std::string>{"create " + SlotName(0, "NEU.ZKR"), "move NEU.ZKR"}))
      << "a taken name is replaced by a rename from the target's first temporary name";
  EXPECT_EQ(ReadBytes("NEU.ZKR"), grid);
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"NEU.ZKR"});
}

TEST_F(SaveTemporary, NamedFileTakesTheTargetsFirstFreeTemporaryName) {
  const Bytes grid = Pattern(2000, 3);
  // The first slot is held by a save that runs: its lock is taken.
  WriteFile(SlotName(0, "NEU.ZKR"), Pattern(10));
  const int held = ::open(SlotName(0, "NEU.ZKR").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto events = DirectoryEventsOf(
      [&] { WritePictureFileWith(NewFile::kNamed, "NEU.ZKR", grid.data(), grid.size()); });
  ::close(held);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "create " + SlotName(1, "NEU.ZKR"));
  EXPECT_EQ(events.back(), "move NEU.ZKR");
  ASSERT_EQ(::unlink(SlotName(0, "NEU.ZKR").c_str()), 0);
  EXPECT_EQ(ReadBytes("NEU.ZKR"), grid);
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"NEU.ZKR"});
}

// A save that replaces a picture looks at the temporary names of its own target only, from the
// first slot up to the first free one, and removes those whose lock is free; it never reads the
// directory, which here the saving user may not read.
TEST_F(SaveTemporary, SaveRemovesWhatKilledSavesToItsNameLeftWithoutReadingTheDirectory) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  // Saves killed while they replaced the picture, which is there.
  WriteFile("BILD.ZKR", Pattern(4000, 9));
  ASSERT_EQ(::chmod("BILD.ZKR", 0666), 0);
  // Slot 0 is held by a save that runs (its lock is taken), 1 and 3 were left by killed saves,
  // 2 and 4 are no plain files; 5 is free.
  const std::string locked = SlotName(0, "BILD.ZKR");
  WriteFile(locked, Pattern(10));
  WriteFile(SlotName(1, "BILD.ZKR"), Bytes{});
  ASSERT_EQ(::chmod(SlotName(1, "BILD.ZKR").c_str(), 0222), 0);  // write-only, as a picture may be
  const std::string directory = SlotName(2, "BILD.ZKR");
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  WriteFile(SlotName(3, "BILD.ZKR"), Pattern(2000, 1));
  const std::string link = SlotName(4, "BILD.ZKR");
  ASSERT_EQ(::symlink("BILD.ZKR", link.c_str()), 0);
  // After the first free slot, and the names of other targets and of other forms: kept.
  const std::vector<std::string> others = {SlotName(6, "BILD.ZKR"), SlotName(0, "ANDERS.ZKR"),
                                           ".zk-save-12345-aB3dE9", ".zk-save-x-BILD.ZKR",
                                           "zk-save-1-BILD.ZKR"};
  for (const std::string& name : others) WriteFile(name, Pattern(10));
  WriteFile("sub/" + SlotName(1, "BILD.ZKR"), Pattern(10));
  for (const std::string& name : {locked, SlotName(3, "BILD.ZKR")}) {
    ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  }
  const int lock = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  // Nobody may write in it and enter it, but not list it. Run as a user (who cannot become
  // nobody), the save is the owner's, which may list it.
  OpenDirectoryToAll(0733);
  const Bytes grid = Pattern(2000, 2);
  EXPECT_EQ(RunInChild(
                [&] {
                  WritePictureFile("BILD.ZKR", grid.data(), grid.size());
                  return 0;
                },
                ::geteuid() == 0),
            0);
  ASSERT_EQ(::chmod(directory_.c_str(), 0700), 0);

  std::vector<std::string> kept = others;
  kept.insert(kept.end(), {locked, directory, link, "BILD.ZKR", "sub"});
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(EntriesOf("."), kept);
  EXPECT_EQ(ReadBytes("BILD.ZKR"), grid);
  EXPECT_EQ(EntriesOf("sub").size(), 1u) << "only the directory of the save is looked at";

  ::close(lock);
  WritePictureFile("BILD.ZKR", grid.data(), grid.size());
  EXPECT_EQ(EntriesOf(".").size(), kept.size() - 1) << "the lock is free now";
  EXPECT_FALSE(std::filesystem::exists(locked));
}

// A name too long to stand in a temporary name is stood for by its hash.
TEST_F(SaveTemporary, LongNameHasAHashedTemporaryName) {
  const std::string long_name = std::string(246, 'L') + ".ZKR";
  EXPECT_EQ(TemporaryName(std::string(240, 'L') + ".ZKR", 0).size(), 255u) << "still fits";
  const std::string temporary = TemporaryName(long_name, 0);
  EXPECT_EQ(temporary.rfind(".zk-save-0-#", 0), 0u) << temporary;
  EXPECT_LE(temporary.size(), 255u);
  EXPECT_EQ(TemporaryName("dir/" + long_name, 0), "dir/" + temporary);
  EXPECT_NE(TemporaryName(std::string(247, 'L') + ".ZKR", 0), temporary);
  const Bytes grid = Pattern(2000, 2);
  WriteFile(temporary, Pattern(10));
  WritePictureFileWith(NewFile::kNamed, long_name, grid.data(), grid.size());
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{long_name});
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
    const Bytes now = ReadBytes("K.ZKR");
    EXPECT_TRUE(now == first || now == second) << "after kill " << kill << ": " << now.size();
    if (now == first || now == second) ++whole;
    for (const std::string& name : EntriesOf(".")) {
      if (name == "K.ZKR") continue;
      ++left_behind;
      EXPECT_TRUE(name.starts_with(".zk-save-") && name.ends_with("-K.ZKR"))
          << name << " is no temporary file of a save";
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
