// Replacing many files in one run: many threads at once writing whole files with the right
// permissions and their own failures; the names given a batch at a time, in order, after the
// writes; names looked at only when the files take them; and the file that had a name given the
// new bytes for a reader of its descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/picture/file_fixture.h"

namespace picture::testing {
namespace {

using FileReplacerTest = FileTest;

TEST_F(FileReplacerTest, ThreadsWriteWholeFilesEachWithItsOwnOutcome) {
  constexpr int kThreads = 8;
  constexpr int kFilesEach = 40;
  const mode_t old_mask = ::umask(027);
  WriteFile("old-3-0.png", Pattern(5));
  ASSERT_EQ(::chmod("old-3-0.png", 0604), 0);
  FileReplacer replacer;
  std::vector<std::vector<int>> outcomes(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&replacer, &outcomes, thread] {
      for (int file = 0; file < kFilesEach; ++file) {
        const Bytes bytes =
            Pattern(1000 + static_cast<std::size_t>(file), static_cast<std::uint8_t>(thread));
        // Every fifth file of thread 3 goes into a directory that does not exist.
        const bool missing = thread == 3 && file % 5 == 4;
        const std::string name = (missing ? "none/" : "") +
                                 std::string(thread == 3 && file == 0 ? "old" : "new") + "-" +
                                 std::to_string(thread) + "-" + std::to_string(file) + ".png";
        outcomes[static_cast<std::size_t>(thread)].push_back(
            replacer.Replace(name, bytes.data(), bytes.size()));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(::umask(old_mask), 027) << "the mask is the same after the run";

  std::size_t written = 0;
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int file = 0; file < kFilesEach; ++file) {
      const bool missing = thread == 3 && file % 5 == 4;
      EXPECT_EQ(outcomes[static_cast<std::size_t>(thread)][static_cast<std::size_t>(file)],
                missing ? 3 : 0)
          << thread << "/" << file;
      if (missing) continue;
      const std::string name = std::string(thread == 3 && file == 0 ? "old" : "new") + "-" +
                               std::to_string(thread) + "-" + std::to_string(file) + ".png";
      EXPECT_EQ(ReadBytes(name),
                Pattern(1000 + static_cast<std::size_t>(file), static_cast<std::uint8_t>(thread)))
          << name;
      EXPECT_EQ(ModeOf(name), thread == 3 && file == 0 ? 0604u : 0640u) << name;
      ++written;
    }
  }
  EXPECT_EQ(EntriesOf(".").size(), written) << "no temporary file is left";
}

// The writes leave every name as it was; Name gives the names, in the batch's order, and each
// file's own outcome.
TEST_F(FileReplacerTest, NamesComeOnlyWithTheBatchInItsOrder) {
  WriteFile("C.png", Pattern(10));
  const FileReplacer replacer;
  std::vector<PendingFile> batch;
  const std::vector<std::string> names = {"A.png", "B.png", "none/X.png", "C.png", "D.png"};
  const auto written = DirectoryEventsOf([&] {
    for (std::size_t at = 0; at < names.size(); ++at) {
      const Bytes bytes = Pattern(500 + at, static_cast<std::uint8_t>(at));
      batch.push_back(replacer.Write(names[at], bytes.data(), bytes.size()));
    }
  });
  EXPECT_TRUE(written.empty() || written == std::vector<std::string>{"no inotify"})
      << written.front();
  EXPECT_EQ(batch[2].Failure(), 3) << "the write into a missing directory fails at once";
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"C.png"});
  NamedBatch named;
  const auto events = DirectoryEventsOf([&] { named = FileReplacer::Name(batch); });
  EXPECT_EQ(named.files, (std::vector<int>{0, 0, 3, 0, 0}));
  EXPECT_TRUE(named.directories.empty());
  EXPECT_TRUE(batch.empty());
  if (events != std::vector<std::string>{"no inotify"}) {
    EXPECT_EQ(events,
              (std::vector<std::string>{"create A.png", "create B.png", "create .zk-save-0-C.png",
                                        "move C.png", "create D.png"}));
  }
  for (std::size_t at = 0; at < names.size(); ++at) {
    if (at == 2) continue;
    EXPECT_EQ(ReadBytes(names[at]), Pattern(500 + at, static_cast<std::uint8_t>(at))) << names[at];
    struct stat info {};
    ASSERT_EQ(::stat(names[at].c_str(), &info), 0);
    EXPECT_EQ(named.identities[at], (std::pair<dev_t, ino_t>{info.st_dev, info.st_ino}));
  }
}

// Files written without a look at their names: a free name is taken at once; a name that has a
// file (there before, or made after the write) is left to the caller and then replaced with that
// file's permission bits kept; a link into another directory gets the bytes where it leads.
TEST_F(FileReplacerTest, NamesLookedAtOnlyWhenTakenAreReplacedAsBefore) {
  const mode_t old_mask = ::umask(022);
  ASSERT_EQ(::mkdir("other", 0755), 0);
  WriteFile("had.png", Pattern(7));
  ASSERT_EQ(::chmod("had.png", 0604), 0);
  ASSERT_EQ(::symlink("other/far.png", "link.png"), 0);
  const FileReplacer replacer;
  const std::vector<std::string> names = {"free.png", "had.png", "later.png", "link.png"};
  std::vector<PendingFile> files;
  for (std::size_t at = 0; at < names.size(); ++at) {
    const Bytes bytes = Pattern(300 + at, static_cast<std::uint8_t>(at));
    files.push_back(replacer.Write(names[at], bytes.data(), bytes.size(), OldFile::kLeft,
                                   NameLookup::kWhenNamed));
    EXPECT_EQ(files.back().Failure(), 0) << names[at];
  }
  WriteFile("later.png", Pattern(9));  // made after the write, before the names
  std::vector<PendingFile*> all;
  for (PendingFile& file : files) all.push_back(&file);
  FileReplacer::Flush(all);
  const std::vector<bool> free_names = {true, false, false, false};
  for (std::size_t at = 0; at < names.size(); ++at) {
    SCOPED_TRACE(names[at]);
    const bool taken = FileReplacer::TakeFreeName(files[at]);
    EXPECT_EQ(taken, free_names[at]);
    if (!taken) FileReplacer::Give(files[at]);
    EXPECT_EQ(files[at].Failure(), 0);
  }
  EXPECT_TRUE(FileReplacer::SyncDirectories({"."}).empty());
  EXPECT_EQ(::umask(old_mask), 022);
  for (std::size_t at = 0; at < names.size(); ++at) {
    SCOPED_TRACE(names[at]);
    EXPECT_EQ(ReadBytes(names[at]), Pattern(300 + at, static_cast<std::uint8_t>(at)));
    struct stat info {};
    ASSERT_EQ(::stat(names[at].c_str(), &info), 0);
    EXPECT_EQ(files[at].Identity(), (std::pair<dev_t, ino_t>{info.st_dev, info.st_ino}));
  }
  EXPECT_EQ(ModeOf("free.png"), 0644u);
  EXPECT_EQ(ModeOf("had.png"), 0604u);
  struct stat link {};
  ASSERT_EQ(::lstat("link.png", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays a link";
  EXPECT_EQ(EntriesOf("."),
            (std::vector<std::string>{"free.png", "had.png", "later.png", "link.png", "other"}));
  EXPECT_EQ(EntriesOf("other"), std::vector<std::string>{"far.png"});
}

// A reader that opened the old file before the replacement (as a thumbnail service does) reads
// the new bytes through its descriptor afterwards; a reader by name sees the new file; a file
// that another name leads to keeps its bytes, as that name does.
TEST_F(FileReplacerTest, OldFileIsFilledForAReaderOfItsDescriptor) {
  const FileReplacer replacer;
  const Bytes old_bytes = Pattern(3000, 1);
  const Bytes new_bytes = Pattern(1200, 2);
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "another name leads to it" : "its only name");
    WriteFile("T.png", old_bytes);
    if (linked) {
      ASSERT_EQ(::link("T.png", "H.png"), 0);
    }
    const int reader = ::open("T.png", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<PendingFile> batch;
    batch.push_back(replacer.Write("T.png", new_bytes.data(), new_bytes.size(), OldFile::kFilled));
    ASSERT_EQ(FileReplacer::Name(batch).files, std::vector<int>{0});
    EXPECT_EQ(ReadBytes("T.png"), new_bytes);
    Bytes seen(4000);
    const ssize_t got = ::pread(reader, seen.data(), seen.size(), 0);
    ::close(reader);
    ASSERT_GE(got, 0);
    seen.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(seen, linked ? old_bytes : new_bytes);
    if (linked) {
      EXPECT_EQ(ReadBytes("H.png"), old_bytes);
    }
    ::unlink("H.png");
  }
  // Without the fill the old file stays as it was for its reader.
  const int reader = ::open("T.png", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(replacer.Replace("T.png", old_bytes.data(), old_bytes.size()), 0);
  Bytes seen(4000);
  const ssize_t got = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  seen.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  EXPECT_EQ(seen, new_bytes);
}

}  // namespace
}  // namespace picture::testing
