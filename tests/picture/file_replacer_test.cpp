// Replacing many files in one run: many threads at once writing whole files with the right
// permissions and their own failures.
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

}  // namespace
}  // namespace picture::testing
